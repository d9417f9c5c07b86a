// The candidate screen of the offline race as a screen-reader user works it with the keyboard:
// every key that changes the list or the players to start is followed by something the reader
// reads, the row's new state, the row that took a removed bot's place, or the start button with
// the count of the players it would start.
#include "client/cross_controls/CC.button.h"
#include "client/cross_controls/CC.listview.h"
#include "client/rooms/Interf.gameroom.h"
#include "client/rooms/gameroom.h"
#include "platform/ui/driver.h"
#include "tests/client/rooms/game_window_fixture.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace qev::client::testing {
namespace {

class CandidateKeysTest : public GameWindowTest {
protected:
  static std::vector<std::string> Heard(TGameRoomForm& form) {
    std::vector<std::string> lines = form.Log().Lines();
    form.Log().Clear();
    return lines;
  }
};

// The screen with my row and two bots, the window up; the keys go where the user put the focus.
TEST_F(CandidateKeysTest, EveryKeyThatChangesThePlayersIsFollowedByWhatTheReaderReads) {
  struct Case {
    const char* what;
    // The row the user is on (-1: the button named `button`), then the key.
    int row;
    const char* button;
    std::vector<std::string> rows;
    std::vector<std::string> heard;
  };
  const std::vector<Case> cases{
      {"Space on a bot unmarks it, and the click of the same key takes it away; the reader is "
       "at the row that took its place",
       2,
       nullptr,
       {"you [x]", "Bot1 [x]"},
       {"state SysListView32 2: not checked", "focus SysListView32: Bot1"}},
      {"Space on my own row: I stay marked, and the reader hears that",
       0,
       nullptr,
       {"you [x]", "Bot1 [x]", "Bot2 [x]"},
       {"state SysListView32 0: checked"}},
      {"Add a bot: the start button takes the focus and counts it",
       -1,
       "add_bot",
       {"you [x]", "Bot1 [x]", "Bot2 [x]", "Bot3 [x]"},
       {"focus Button: Start, 4 players"}},
      {"Select all users, all marked already: the start button takes the focus with the count",
       -1,
       "users_select_all",
       {"you [x]", "Bot1 [x]", "Bot2 [x]"},
       {"focus Button: Start, 3 players"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TGameRoomInterf& window = OpenOffline();
    window.AddBot();
    TGameRoomForm& form = *window.GameForm();
    ASSERT_TRUE(static_cast<platform::ui::Control&>(form).Showing());
    ASSERT_EQ(Rows(window), (std::vector<std::string>{"you [x]", "Bot1 [x]", "Bot2 [x]"}));
    if (c.row >= 0) {
      window.Candidates()->setFocus();
      window.Candidates()->SetItemIndex(c.row);
    } else if (c.button == std::string("add_bot")) {
      window.AddBotButton()->setFocus();
    } else {
      // "Select all users" comes before the start button.
      window.StartButton()->setFocus();
      platform::ui::TestDriver(form).Tab(true);
    }
    Drain();
    Heard(form);
    platform::ui::TestDriver(form).Press(platform::ui::VkSpace);
    Drain();
    EXPECT_EQ(Rows(window), c.rows);
    // What the reader is told last is what it reads once the key is handled.
    const std::vector<std::string> heard = Heard(form);
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(std::vector<std::string>(
                  heard.end() - static_cast<std::ptrdiff_t>(std::min(heard.size(), c.heard.size())),
                  heard.end()),
              c.heard)
        << ::testing::PrintToString(heard);
  }
}

} // namespace
} // namespace qev::client::testing
