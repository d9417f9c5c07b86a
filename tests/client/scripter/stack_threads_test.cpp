// Where a thread's stack ends, asked on another thread ahead of the thread's first script call.
#include "client/scripter/htscriptparse.h"

#include <gtest/gtest.h>
#include <thread>

namespace qev::client {
namespace {

// The answer without a report from the system: below a fixed outermost call, so that two asks
// agree whichever way they were answered.
constexpr uintptr_t Outermost = uintptr_t{1} << 40;

TEST(CallStackThreads, AStackEndPreparedElsewhereIsTheOwnersAndOnlyTheOwnerTakesIt) {
  const callstack::TStackOwner me = callstack::CurrentStackOwner();
  std::thread([me] { callstack::PrepareLowestCallAddress(me); }).join();
  // Another thread's first ask is not answered with this thread's stack.
  uintptr_t otherPrepared = 0, otherAsked = 0;
  std::thread([&] {
    otherPrepared = callstack::LowestCallAddress(Outermost);
    otherAsked = callstack::LowestCallAddress(Outermost);
  }).join();
  EXPECT_EQ(otherPrepared, otherAsked);
  // The owner's: what it would have asked itself, not the preparing thread's stack.
  const uintptr_t prepared = callstack::LowestCallAddress(Outermost);
  const uintptr_t asked = callstack::LowestCallAddress(Outermost);
  EXPECT_EQ(prepared, asked);
  EXPECT_NE(prepared, otherAsked);
  const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  EXPECT_LT(prepared, here);
}

} // namespace
} // namespace qev::client
