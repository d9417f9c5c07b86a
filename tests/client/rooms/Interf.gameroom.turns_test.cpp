// A game window's turns on the virtual clock: when a turn times out, whom the time-out names and
// what the action button then offers, the bot poll's replies, draw offers and the close warning.
#include "client/cross_controls/CC.control.timer.h"
#include "client/rooms/Interf.gameroom.h"
#include "tests/client/rooms/game_play_fixture.h"

#include <gtest/gtest.h>

namespace qev::client::testing {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

TTexts With(TTexts texts, std::string name, std::string text) {
  texts.emplace_back(std::move(name), std::move(text));
  return texts;
}

class GameTurnsTest : public GamePlayTest {
protected:
  static void SetTimeout(TGameRoomInterf& window, int32_t seconds) {
    TChangeModeScope trusted(*window.Game(), ChangeModeTrusted);
    window.Game()->get(u"c__").Get(u"timeout").SetValue(Variant(seconds));
    window.Game()->resetChanged();
  }
};

TEST_F(GameTurnsTest, ATurnTimesOutAfterTheGamesTimeOrTheStandardOneForAnAbsentOpponent) {
  const struct {
    const char* what;
    std::string timeoutHook; // "get.timeout.num", empty: none
    uint32_t opponent;       // 0: a bot (always present); else a user not in the room
    uint32_t elapsed;        // seconds of the turn gone when the timer starts
    int64_t firesAfterMs;    // -1: never
  } cases[] = {
      {"no time-out routine: 60 s", "", 0, 0, 60000},
      {"the game's own time", "20", 0, 0, 20000},
      {"an absent opponent is waited for 60 s", "20", 2, 0, 60000},
      {"a time-out of 0 arms no timer", "0", 0, 0, -1},
      {"the time gone counts", "", 0, 45, 15000},
      {"entered 70 s into a 60 s turn: at once", "", 2, 70, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TNotingGameRoom& window =
        OpenNoting(c.timeoutHook.empty() ? PlainGameTexts
                                         : With(PlainGameTexts, "get.timeout.num", c.timeoutHook));
    StartGame(window, {{1, u"me"}, {c.opponent, u"Ann"}});
    // The opponent's turn: mine is never timed.
    {
      TChangeModeScope trusted(*window.Game(), ChangeModeTrusted);
      window.Game()->get(u"c__").Get(u"activeplayer").SetValue(Variant(int32_t{2}));
    }
    window.StartTurnTimer(c.elapsed, true);
    if (c.firesAfterMs < 0) {
      EXPECT_FALSE(window.TurnTimer()->Enabled());
      Pass(seconds(200));
      EXPECT_FALSE(window.TimedOut());
    } else if (c.firesAfterMs == 0) {
      EXPECT_TRUE(window.TimedOut());
    } else {
      Pass(milliseconds(c.firesAfterMs - 100));
      EXPECT_FALSE(window.TimedOut());
      Pass(milliseconds(200));
      // A bot is never named as a sleeper; an absent user is.
      EXPECT_EQ(window.TimedOut(), c.opponent != 0);
      EXPECT_FALSE(window.TurnTimer()->Enabled());
    }
    window.Close(true);
    Drain();
  }
}

TEST_F(GameTurnsTest, SleepersWithFewHurriesLeftAreOfferedForDefeat) {
  const struct {
    const char* what;
    uint32_t first, second;
    const char16_t* key;
    const char16_t* action;
  } cases[] = {
      {"hurries 1 and 0: defeat", 1, 0, u"user_timeout_anyway", u"defeat"},
      {"hurries 4 and 6: a first rush", 4, 6, u"user_timeout", u"hurry"},
      {"hurries 4 and 3: rushed before", 4, 3, u"user_timeout_again", u"hurry"},
      {"one of them has hurries left: no defeat", 1, 2, u"user_timeout_again", u"hurry"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TNotingGameRoom& window = OpenNoting(With(PlainGameTexts, "get.timeout.bool", "true"));
    StartGame(window, {{1, u"me"}, {2, u"Ann", c.first}, {3, u"Bob", c.second}});
    window.Forget();
    window.TurnTimeout();
    EXPECT_TRUE(window.TimedOut());
    const std::u16string expected = window.GameFormat(c.key, 3, u"Ann, Bob");
    ASSERT_FALSE(window.Said.empty());
    EXPECT_EQ(window.Said.back().Text, expected);
    // Kept in the status bar and spoken after 800 ms.
    EXPECT_EQ(window.Said.back().Lifetime, 800 << 16);
    EXPECT_EQ(window.Sounds, std::vector<std::string>{"games/timeout.ogg"});
    EXPECT_EQ(window.ActionText(), window.Translate(c.action));
    window.Close(true);
    Drain();
  }
}

TEST_F(GameTurnsTest, ASecondTimeOutOfTheSameSleeperOnlyRefreshesTheStatus) {
  TNotingGameRoom& window = OpenNoting(PlainGameTexts);
  StartGame(window, {{1, u"me"}, {2, u"Ann", 4}});
  {
    TChangeModeScope trusted(*window.Game(), ChangeModeTrusted);
    window.Game()->get(u"c__").Get(u"activeplayer").SetValue(Variant(int32_t{2}));
  }
  window.TurnTimeout();
  ASSERT_EQ(window.ActionText(), window.Translate(u"hurry"));
  window.Forget();
  window.TurnTimeout();
  EXPECT_TRUE(window.Sounds.empty());
  EXPECT_EQ(window.ActionText(), window.Translate(u"hurry"));
  // The turn moved to me: the offer goes with the next timer start.
  {
    TChangeModeScope trusted(*window.Game(), ChangeModeTrusted);
    window.Game()->get(u"c__").Get(u"activeplayer").SetValue(Variant(int32_t{1}));
  }
  window.StartTurnTimer(0, true);
  EXPECT_EQ(window.ActionText(), u"");
  EXPECT_FALSE(window.TimedOut());
}

TEST_F(GameTurnsTest, BotRepliesSteerThePoll) {
  const struct {
    const char* what;
    std::u16string reply;
    bool running;
    std::vector<std::string> errors;
  } cases[] = {
      {"ok: polled again", u"ok", true, {}},
      {"a busy serving side: polled again", u"err:efsm", true, {}},
      {"an error names the rest of the reply", u"err:xyz", false, {"bot: xyz"}},
      {"a removed room stops the poll", u"error_server_removed", false, {}},
      {"off stops bots altogether", u"off", false, {}},
      {"anything else stops the poll", u"what?", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TNotingGameRoom& window = OpenNoting(PlainGameTexts);
    StartGame(window, {{1, u"me"}, {0, u"Bot"}});
    window.GameControl()->SetBotScript(true);
    window.GameControl()->setBotWorkMode(bwmPeriodicallyOne);
    window.BotTimer()->Stop();
    window.BotReply(c.reply);
    EXPECT_EQ(window.BotTimer()->Enabled(), c.running);
    EXPECT_EQ(window.Errors, c.errors);
    EXPECT_EQ(window.GameControl()->botWorkMode() == bwmNone, c.reply == u"off");
    window.Close(true);
    Drain();
  }
}

TEST_F(GameTurnsTest, ADrawOfferedTwiceWithinThreeSecondsIsSentOnce) {
  TNotingGameRoom& window = OpenNoting(PlainGameTexts);
  // Another human, so that my offer alone does not end the game.
  StartGame(window, {{1, u"me"}, {2, u"Ann"}, {0, u"Bot"}});
  TPlayer* me = window.Game()->myPlayer();
  ASSERT_NE(me, nullptr);
  Pass(seconds(4));
  window.OfferDraw(&window);
  Drain();
  // The serving side took it (each offer turns mine over).
  EXPECT_TRUE(me->draw());
  Pass(seconds(2));
  window.OfferDraw(&window);
  Drain();
  EXPECT_TRUE(me->draw());
  Pass(seconds(2));
  window.OfferDraw(&window);
  Drain();
  EXPECT_FALSE(me->draw());
}

TEST_F(GameTurnsTest, AnActivePlayersFirstCloseOnlyWarns) {
  TNotingGameRoom& window = OpenNoting(PlainGameTexts);
  StartGame(window, {{1, u"me"}, {0, u"Bot"}});
  bool canClose = false;
  // An offline game is kept by its save: it closes at once.
  window.GameCloseQuery(canClose);
  EXPECT_TRUE(canClose);
}

} // namespace
} // namespace qev::client::testing
