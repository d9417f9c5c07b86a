// A game window's status on the virtual clock: only the sentence that changed is spoken, a
// player who gave up is named (and a bot in his place), steps that come late change nothing, and
// the end of a game plays one sound.
#include "client/cross_controls/speech_manager.h"
#include "client/rooms/Interf.gameroom.h"
#include "tests/client/rooms/game_play_fixture.h"

#include <gtest/gtest.h>

namespace qev::client::testing {
namespace {

// The game's own status: the mover, then the count.
const TTexts CountTexts = {
    {"config.custom.pas", "self.addglobalparam('count', cpInt, 0);"},
    {"get.gamestatus.str", "'Ann moves. Count ' + IntToStr(status) + '.'"},
};

void SetCustom(TGameRoomInterf& window, std::u16string_view name, int64_t value) {
  TChangeModeScope trusted(*window.Game(), ChangeModeTrusted);
  TConfigParam* param = FindSeatParam(window.Game()->Find(u"c__"), name);
  ASSERT_NE(param, nullptr) << common::Utf16ToUtf8(name);
  param->SetValue(Variant(value));
}

void SetStatus(TGameRoomInterf& window, int64_t value) {
  TChangeModeScope trusted(*window.Game(), ChangeModeTrusted);
  window.Game()->SetStatus(value);
}

void SetSeat(TGameRoomInterf& window, int seat, std::u16string_view name, const Variant& value) {
  TChangeModeScope trusted(*window.Game(), ChangeModeTrusted);
  TPlayer* player = window.Game()->PlayerByRealIndex(seat);
  ASSERT_NE(player, nullptr);
  FindSeatParam(player->PublicSection(), name)->SetValue(value);
}

class GameStatusTest : public GamePlayTest {};

TEST_F(GameStatusTest, OnlyTheSentenceThatChangedIsSpokenWhileTheSpeechIsIdle) {
  TNotingGameRoom& window = OpenNoting(CountTexts);
  StartGame(window, {{1, u"me"}, {0, u"Bot"}});
  SetStatus(window, 3);
  window.UpdateGameStatus(0);
  EXPECT_EQ(window.GetstatusBar(), u"Ann moves. Count 3.");
  SetStatus(window, 4);
  window.Forget();
  window.UpdateGameStatus(0);
  ASSERT_EQ(window.Said.size(), 1u);
  EXPECT_EQ(window.Said[0].Text, u"Count 4.");
  // The changed part shows briefly; then the bar holds the whole status.
  Pass(std::chrono::milliseconds(200));
  EXPECT_EQ(window.GetstatusBar(), u"Ann moves. Count 4.");
  // The same status again says nothing.
  Pass(std::chrono::milliseconds(500));
  window.Forget();
  window.UpdateGameStatus(0);
  EXPECT_TRUE(window.Said.empty());
  // While the speech queue still holds a text, the whole status is queued after it.
  TSpeech* speech = ClientSpeech();
  ASSERT_NE(speech, nullptr);
  speech->Text(u"something else", false, 5000);
  SetStatus(window, 5);
  window.UpdateGameStatus(300);
  ASSERT_EQ(window.Said.size(), 1u);
  EXPECT_EQ(window.Said[0].Text, u"Ann moves. Count 5.");
  EXPECT_EQ(window.Said[0].Lifetime, 300 << 16);
  EXPECT_EQ(window.StatusHistory().back(), u"Ann moves. Count 5.");
}

TEST_F(GameStatusTest, AStatusShownDuringATimedTextIsWhatTheBarReturnsTo) {
  TNotingGameRoom& window = OpenNoting(CountTexts);
  StartGame(window, {{1, u"me"}, {0, u"Bot"}});
  Drain();
  // The candidate screen's ten seconds of text outlast the start of the game, which empties the
  // bar.
  window.Announcement(u"Select the players", 10000, true);
  window.SetStatusText(u"");
  SetStatus(window, 3);
  window.Forget();
  window.UpdateGameStatus(1500);
  ASSERT_FALSE(window.Said.empty());
  EXPECT_EQ(window.Said.back().Text, u"Ann moves. Count 3.");
  Pass(std::chrono::milliseconds(11000));
  EXPECT_EQ(window.GetstatusBar(), u"Ann moves. Count 3.");
}

TEST_F(GameStatusTest, APlayerWhoGaveUpIsNamedAndSoIsTheBotInHisPlace) {
  const struct {
    const char* what;
    uint32_t hurry;
    bool becameBot;
    const char16_t* key;
  } cases[] = {
      {"gave up and a bot plays on", 2, true, u"user_giveup"},
      {"defeated on time and a bot plays on", 0, true, u"user_defeat"},
      {"gave up and left", 2, false, u"user_giveup"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The package handles a give-up itself: the game goes on.
    TTexts texts = CountTexts;
    texts.emplace_back("giveup.control.pas", "note('gave up');");
    TNotingGameRoom& window = OpenNoting(texts);
    StartGame(window, {{1, u"me"}, {2, u"Ann", c.hurry}, {0, u"Bot"}});
    SetStatus(window, 3);
    SetCustom(window, u"giveup", 2);
    if (c.becameBot)
      SetSeat(window, 1, u"id", Variant::OfInt(varLongWord, 0));
    else
      SetSeat(window, 1, u"loss", Variant(true));
    window.Forget();
    window.UpdateGameStatus(0);
    const std::u16string quit = window.GameFormat(c.key, 0, u"Ann");
    const std::u16string expected = c.becameBot ? u"Ann moves. Count 3. " + quit + u". " +
                                                      window.GameText(u"user_became_bot", 0) + u"!"
                                                : quit + u"! Ann moves. Count 3.";
    EXPECT_EQ(window.GetstatusBar(), expected);
    window.Close(true);
    Drain();
  }
}

TEST_F(GameStatusTest, AStepWithALowerIdChangesNothing) {
  TNotingGameRoom& window = OpenNoting(CountTexts);
  StartGame(window, {{1, u"me"}, {0, u"Bot"}});
  SetCustom(window, u"id", 5);
  SetCustom(window, u"count", 1);
  window.roomSynchronize(u"4", u"*", u"{rgam_race,[{c__,[{count,3}]}]}.", u"*", u"", false);
  EXPECT_EQ(FindSeatParam(window.Game()->Find(u"c__"), u"count")->GetValue().AsInt64(), 1);
  // An equal id is applied.
  window.roomSynchronize(u"5", u"*", u"{rgam_race,[{c__,[{count,3}]}]}.", u"*", u"", false);
  EXPECT_EQ(FindSeatParam(window.Game()->Find(u"c__"), u"count")->GetValue().AsInt64(), 3);
  // A step of somebody who is not in the room changes nothing either.
  window.roomSynchronize(u"6", u"77", u"{rgam_race,[{c__,[{count,4}]}]}.", u"*", u"", false);
  EXPECT_EQ(FindSeatParam(window.Game()->Find(u"c__"), u"count")->GetValue().AsInt64(), 3);
}

TEST_F(GameStatusTest, TheEndOfAGamePlaysOneSoundForMe) {
  const struct {
    const char* what;
    std::vector<uint32_t> winning, losing, eliminated;
    bool allDraw;
    const char* sound;
  } cases[] = {
      {"I won", {1}, {}, {}, false, "games/win.ogg"},
      {"somebody else lost", {}, {2}, {}, false, "games/win.ogg"},
      {"I lost", {}, {1}, {}, false, "games/loss.ogg"},
      {"somebody else won", {2}, {}, {}, false, "games/loss.ogg"},
      {"I was eliminated", {}, {}, {1}, false, "games/over.ogg"},
      {"everybody agreed on a draw", {}, {}, {}, true, "games/over.ogg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TNotingGameRoom& window = OpenNoting(CountTexts);
    StartGame(window, {{1, u"me"}, {2, u"Ann"}});
    TGameRoomCtrl& control = *window.GameControl();
    {
      TChangeModeScope trusted(*window.Game(), ChangeModeTrusted);
      for (uint32_t seat : c.winning)
        control.AddResultPlayers(TGameRoomCtrl::TResultList::Winning,
                                 ObjectToVar(window.Game()->PlayerByRealIndex(int(seat) - 1)));
      for (uint32_t seat : c.losing)
        control.AddLosingPlayer(*window.Game()->PlayerByRealIndex(int(seat) - 1));
      for (uint32_t seat : c.eliminated)
        control.AddEliminatedPlayer(*window.Game()->PlayerByRealIndex(int(seat) - 1));
      if (c.allDraw)
        for (int seat = 0; seat < 2; ++seat)
          FindSeatParam(window.Game()->PlayerByRealIndex(seat)->PublicSection(), u"draw")
              ->SetValue(Variant(true));
    }
    SetCustom(window, u"id", 9);
    window.Forget();
    // The serving side's step that ends the game.
    window.roomSynchronize(u"9", u"*", u"{rgam_race,[{i__,[{started,false}]}]}.", u"*", u"", false);
    EXPECT_FALSE(window.Game()->IsStartDone());
    std::vector<std::string> endSounds;
    for (const std::string& sound : window.Sounds)
      if (sound == "games/win.ogg" || sound == "games/loss.ogg" || sound == "games/over.ogg")
        endSounds.push_back(sound);
    EXPECT_EQ(endSounds, std::vector<std::string>{c.sound});
    window.Close(true);
    Drain();
  }
}

// A routine of the room's program that the room calls back (here the status callback) and that
// fails reaches no script that could catch it: the log names the routine and says why, whether
// the program raised the error or the engine met it.
TEST_F(GameStatusTest, ACallbackOfTheProgramThatFailsIsLoggedWithItsRoutine) {
  const struct {
    const char* Body;
    const char* Why;
  } cases[] = {
      {"raise Exception.Create('the status is not ready');", "the status is not ready"},
      {"v := v div (v - v);", "zero"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Body);
    TNotingGameRoom& window = OpenNoting(
        {{"config.custom.pas", "self.addglobalparam('count', cpInt, 0);"},
         {"inc/main.pas", std::string("procedure StatusSeen(v: Int64; last: Boolean); begin ") +
                              c.Body + " end;"}});
    StartGame(window, {{1, u"me"}, {0, u"Bot"}});
    THtScriptParser* program = window.Scripter();
    ASSERT_NE(program, nullptr);
    TScriptFunc* routine = program->FindFunction(u"StatusSeen");
    ASSERT_NE(routine, nullptr) << LogText();
    window.Game()->onStatusChanged.Set(routine, program);
    SetStatus(window, 7);
    window.Game()->doStatusChanged();
    // "<window>: <unit>.StatusSeen: <why>"
    const std::string log = LogText();
    const size_t line = log.rfind(common::Utf16ToUtf8(window.InterfIDStr()) + ": ");
    ASSERT_NE(line, std::string::npos) << log;
    const size_t named = log.find("StatusSeen: ", line);
    ASSERT_NE(named, std::string::npos) << log;
    EXPECT_NE(log.find(c.Why, named), std::string::npos) << log;
    window.Close(true);
    Drain();
  }
}

} // namespace
} // namespace qev::client::testing
