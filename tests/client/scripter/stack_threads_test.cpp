// Where a thread's stack ends, asked on another thread ahead of the thread's first script call.
#include "client/scripter/htscriptparse.h"

#include <gtest/gtest.h>
#include <thread>

namespace qev::client {
namespace {

uintptr_t Here() {
  return reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
}

TEST(CallStackThreads, AStackEndPreparedElsewhereIsTheOwnersAndOnlyTheOwnerTakesIt) {
  const callstack::TStackOwner me = callstack::CurrentStackOwner();
  std::thread([me] { callstack::PrepareLowestCallAddress(me); }).join();
  // Another thread's first ask is not answered with this thread's stack.
  uintptr_t otherPrepared = 0, otherAsked = 0;
  std::thread([&] {
    otherPrepared = callstack::LowestCallAddress(Here());
    otherAsked = callstack::LowestCallAddress(Here());
  }).join();
  EXPECT_EQ(otherPrepared, otherAsked);
  // The owner's: what it would have asked itself, not the preparing thread's stack.
  const uintptr_t prepared = callstack::LowestCallAddress(Here());
  const uintptr_t asked = callstack::LowestCallAddress(Here());
  EXPECT_EQ(prepared, asked);
  EXPECT_NE(prepared, otherAsked);
  EXPECT_LT(prepared, Here());
}

} // namespace
} // namespace qev::client
