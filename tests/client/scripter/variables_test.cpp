// The stack of runs that evaluations and frames take: runs never move, and whatever order of
// segment edges the runs meet, each given back leaves the stack where it was before it was taken.
#include "client/scripter/htscriptparse.variables.h"

#include <gtest/gtest.h>

#include <vector>

namespace qev::client {
namespace {

// Runs taken and given back last-in first-out, some at a segment's edge (the first segment has
// 64 slots), some empty: after each release the next run of the same size starts where the
// released one did, and the runs still held keep their places and contents.
TEST(StackRuns, RunsAtSegmentEdgesGoBackWhereTheyWere) {
  struct Case {
    const char* name;
    std::vector<int> sizes; // taken in order, then given back in reverse
  };
  const Case cases[] = {
      {"fills the first segment exactly", {60, 4}},
      {"an empty run at the first segment's end", {64, 0}},
      {"one slot past the first segment", {64, 1}},
      {"an empty run at the second segment's end", {64, 128, 0}},
      {"an empty run opening nothing", {0, 0, 1}},
      {"a run larger than the next segment", {10, 500, 3}},
      {"recursion at an edge", {63, 1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TStackRuns<int> stack;
    for (int round = 0; round < 3; ++round) {
      std::vector<int*> bases;
      for (size_t i = 0; i < c.sizes.size(); ++i) {
        int* base = stack.Reserve(c.sizes[i]);
        for (int k = 0; k < c.sizes[i]; ++k)
          base[k] = static_cast<int>(i * 1000) + k;
        bases.push_back(base);
      }
      for (size_t i = c.sizes.size(); i-- > 0;) {
        for (size_t j = 0; j <= i; ++j)
          for (int k = 0; k < c.sizes[j]; ++k)
            ASSERT_EQ(bases[j][k], static_cast<int>(j * 1000) + k);
        stack.Release(bases[i]);
        // The same run taken again lands where the released one was.
        int* again = stack.Reserve(c.sizes[i]);
        EXPECT_EQ(again, bases[i]) << "run " << i << " of round " << round;
        stack.Release(again);
      }
    }
  }
}

} // namespace
} // namespace qev::client
