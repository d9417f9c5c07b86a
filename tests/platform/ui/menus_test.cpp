// The menu bar's walk with the arrows: which entry Left and Right reach.
#include "platform/ui/menus.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qev::platform::ui {
namespace {

// A room's bar: commands and menus side by side ("C" a command, "M" a menu).
int Walk(const std::string& bar, int from, int step, bool menusOnly) {
  return NextBarEntry(static_cast<int>(bar.size()), from, step, [&](int at) {
    return !menusOnly || bar[static_cast<std::size_t>(at)] == 'M';
  });
}

TEST(MenuBarWalk, RightAndLeftWrapAtBothEnds) {
  struct Case {
    const char* bar;
    int from, step;
    bool menusOnly;
    int expected;
  } cases[] = {
      // Along the bar every entry is a stop, the last one leading back to the first.
      {"CCCMM", 0, +1, false, 1},
      {"CCCMM", 4, +1, false, 0},
      {"CCCMM", 0, -1, false, 4},
      // In an open menu Left and Right go from menu to menu, over the commands between.
      {"CCMCM", 4, -1, true, 2},
      {"CCMCM", 2, -1, true, 4},
      {"CCMCM", 2, +1, true, 4},
      {"CCMCM", 4, +1, true, 2},
      // Started from nowhere: the first, or leftwards the last, entry.
      {"CMC", -1, +1, true, 1},
      {"CCC", -1, -1, false, 2},
      // With no other stop there is no move.
      {"CMC", 1, +1, true, -1},
      {"C", 0, -1, false, -1},
      {"", -1, +1, false, -1},
      {"CCC", -1, +1, true, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Walk(c.bar, c.from, c.step, c.menusOnly), c.expected)
        << c.bar << " from " << c.from << " by " << c.step;
  }
}

} // namespace
} // namespace qev::platform::ui
