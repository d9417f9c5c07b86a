// The process's generator: dice and shuffles nobody can foresee from the moment the client
// started, and a test's seed that repeats its run.
#include "client/shell/Interf.custom.globals.h"

#include <gtest/gtest.h>
#include <vector>

namespace qev::client {
namespace {

std::vector<uint32_t> Dice(TProcessRandom& random, bool stream) {
  std::vector<uint32_t> faces;
  TRandomStream run = random.Stream();
  for (int die = 0; die < 40; ++die)
    faces.push_back((stream ? run.Below(6) : random.Below(6)) + 1);
  return faces;
}

// Two clients started at the same moment used to roll the same dice: a 32-bit seed taken from
// the clock was all a player needed to foresee every roll and shuffle.
TEST(ProcessRandom, TwoGeneratorsStartedAtOneMomentDrawApartUnlessATestSeedsThem) {
  for (const bool stream : {false, true}) {
    SCOPED_TRACE(stream ? "a shuffle's stream" : "single draws");
    TProcessRandom first;
    TProcessRandom second;
    EXPECT_NE(Dice(first, stream), Dice(second, stream));
    first.Seed(7);
    second.Seed(7);
    EXPECT_EQ(Dice(first, stream), Dice(second, stream));
    EXPECT_EQ(Dice(first, stream), Dice(second, stream)) << "and go on alike";
  }
}

} // namespace
} // namespace qev::client
