// The game room window: the room program it assembles from a game package's hook files, the
// player-count requirement and the bots that fill a candidate list, and an offline game window
// of the race package with its roles, management, candidate screen and private params.
#include "client/cross_controls/CC.button.h"
#include "client/cross_controls/CC.listview.h"
#include "client/rooms/Interf.gameroom.h"
#include "client/rooms/gameroom.h"
#include "platform/ui/driver.h"
#include "tests/client/rooms/game_window_fixture.h"
#include "tests/client/shell/main_interf_fixture.h"

#include <gtest/gtest.h>
#include <map>
#include <optional>

namespace qev::client::testing {
namespace {

using namespace std::chrono_literals;

// --- The hook units ---------------------------------------------------------------------------

// A package of named texts.
TRoomTextLookup Texts(std::map<std::u16string, std::u16string> files) {
  return [files = std::move(files)](std::u16string_view name) -> std::optional<std::u16string> {
    const auto found = files.find(std::u16string(name));
    if (found == files.end())
      return std::nullopt;
    return found->second;
  };
}

struct TUnit {
  bool known = false;
  std::u16string text;
  TGameHookFlags flags;
};

TUnit Unit(const std::u16string& name, const std::map<std::u16string, std::u16string>& files,
           TGameServing serving) {
  TUnit unit;
  unit.known = GameHookUnitText(name, u"race", Texts(files), serving, unit.flags, unit.text);
  return unit;
}

constexpr TGameServing Served = TGameServing::ServedHere;
constexpr TGameServing Participant = TGameServing::Participant;

TEST(GameHookUnits, StartFilesGoToTheInterfaceOrTheControlBySide) {
  const std::map<std::u16string, std::u16string> files = {
      {u"start.control.pas", u"  A;  "},
      {u"start.server.pas", u"B;"},
      {u"start.interface.pas", u"C;"},
      {u"race.start.interface.pas", u"D;"},
  };
  const struct {
    const char16_t* unit;
    TGameServing serving;
    std::u16string text;
  } cases[] = {
      // A participant runs the control's start in its window's start routine; the serving
      // side's start is never part of its program.
      {u"race_start_interface", Participant,
       u"procedure ___race_start_interface(self: TGameRoomInterf);\r\nbegin\r\nA;\r\nC;\r\nD;"
       u"\r\nend;"},
      {u"race_start_control", Participant,
       u"procedure ___race_start_control(self: TGameRoomCtrl);\r\nbegin\r\n\r\nend;"},
      // Served here, the control's start runs in the control's routine, with the server's.
      {u"race_start_interface", Served,
       u"procedure ___race_start_interface(self: TGameRoomInterf);\r\nbegin\r\nC;\r\nD;\r\nend;"},
      {u"RACE_start_control", Served,
       u"procedure ___race_start_control(self: TGameRoomCtrl);\r\nbegin\r\nA;\r\nB;\r\nend;"},
  };
  for (const auto& c : cases) {
    const TUnit unit = Unit(c.unit, files, c.serving);
    EXPECT_TRUE(unit.known);
    EXPECT_EQ(unit.text, c.text) << U8(c.unit);
  }
  EXPECT_TRUE(Unit(u"race_start_interface", files, Served).flags.StartExists);
}

TEST(GameHookUnits, FlagsTellWhichHooksHaveABody) {
  const struct {
    std::map<std::u16string, std::u16string> files;
    const char16_t* unit;
    TGameServing serving;
    bool TGameHookFlags::*flag;
    bool expected;
  } cases[] = {
      // Without any start file the start routine is empty and OnStart is never fired.
      {{{u"over.interface.pas", u"X;"}},
       u"race_start_interface",
       Participant,
       &TGameHookFlags::StartExists,
       false},
      {{{u"race.start.control.pas", u"X;"}},
       u"race_start_interface",
       Participant,
       &TGameHookFlags::StartExists,
       true},
      // The control's start file is not the interface's in a room served here.
      {{{u"start.control.pas", u"X;"}},
       u"race_start_interface",
       Served,
       &TGameHookFlags::StartExists,
       false},
      {{{u"race.over.interface.pas", u"X;"}},
       u"race_over_interface",
       Participant,
       &TGameHookFlags::OverExists,
       true},
      // A serving side's turn or give-up file counts even where it is not read.
      {{{u"turn.server.pas", u"X;"}},
       u"raceplayer_turn",
       Participant,
       &TGameHookFlags::TurnExists,
       true},
      {{{u"turn.interface.pas", u"X;"}},
       u"raceplayer_turn",
       Served,
       &TGameHookFlags::TurnExists,
       false},
      {{{u"race.giveup.server.pas", u"X;"}},
       u"race_player_giveup",
       Participant,
       &TGameHookFlags::GiveUpExists,
       true},
      {{{u"giveup.interface.pas", u"X;"}},
       u"race_player_giveup",
       Served,
       &TGameHookFlags::GiveUpExists,
       false},
      {{{u"race.bot.server.pas", u"X;"}},
       u"race_bot_control",
       Participant,
       &TGameHookFlags::BotExists,
       true},
      {{{u"get.gamestatus.str", u""}},
       u"get_status_str_interface",
       Participant,
       &TGameHookFlags::StatusStrExists,
       true},
      {{{u"player.private.pas", u""}},
       u"player_private",
       Participant,
       &TGameHookFlags::PlayerPrivateExists,
       true},
      {{{u"player.public.control.pas", u"X;"}},
       u"player_public",
       Served,
       &TGameHookFlags::PlayerPublicExists,
       false},
  };
  for (const auto& c : cases) {
    const TUnit unit = Unit(c.unit, c.files, c.serving);
    EXPECT_TRUE(unit.known) << U8(c.unit);
    EXPECT_EQ(unit.flags.*c.flag, c.expected) << U8(c.unit) << " " << U8(c.files.begin()->first);
  }
}

TEST(GameHookUnits, SeatParamsNeedTheirOwnFileBeforeTheOthersJoin) {
  const TUnit alone = Unit(
      u"player_public",
      {{u"player.public.control.pas", u"A;"}, {u"player.public.interface.pas", u"B;"}}, Served);
  EXPECT_EQ(alone.text, u"procedure ___player_public(self: TConfigSection);\r\nbegin\r\n\r\nend;");
  const std::map<std::u16string, std::u16string> files = {
      {u"player.private.pas", u"P;"},
      {u"player.private.server.pas", u"S;"},
      {u"player.private.interface.pas", u"I;"},
  };
  EXPECT_EQ(
      Unit(u"player_private", files, Served).text,
      u"procedure ___player_private(self: TConfigSection);\r\nbegin\r\nP;\r\nS;\r\nI;\r\nend;");
  EXPECT_EQ(Unit(u"player_private", files, Participant).text,
            u"procedure ___player_private(self: TConfigSection);\r\nbegin\r\nP;\r\nI;\r\nend;");
}

TEST(GameHookUnits, TheTurnUnitIsNamedWithoutTheRoutinesUnderscore) {
  const std::map<std::u16string, std::u16string> files = {
      {u"turn.control.pas", u"result := true;"},
      {u"turn.server.pas", u"Apply();"},
  };
  EXPECT_FALSE(Unit(u"race_player_turn", files, Served).known);
  EXPECT_EQ(Unit(u"raceplayer_turn", files, Served).text,
            u"function ___race_player_turn(player: TPlayer): boolean;\r\nbegin\r\nresult := "
            u"false;\r\nresult := true;\r\nApply();\r\nend;");
  // The program binds the routine with the underscore and lists the unit without it.
  const std::u16string program = GameRoomProgramText(u"uses a, $2b;\r\n$2c := 1;");
  EXPECT_NE(program.find(u"%_bot_control, %_player_giveup, %player_turn, b;"),
            std::u16string::npos);
  EXPECT_NE(program.find(u"room.OnPlayerTurn := @___%_player_turn;\r\n"), std::u16string::npos);
  EXPECT_EQ(program.find(u"$2"), std::u16string::npos);
}

TEST(GameHookUnits, ExpressionsBecomeFunctionsOnlyWhenThePackageHasThem) {
  EXPECT_EQ(Unit(u"get_timeout", {}, Served).text, u"");
  EXPECT_EQ(Unit(u"get_timeout", {{u"get.timeout.num", u" 30 "}}, Served).text,
            u"function ___get_timeout_num(timeout_default: cardinal): cardinal;\r\nbegin\r\n"
            u"result := 30;\r\nend;");
  EXPECT_EQ(Unit(u"get_timeout", {{u"get.timeout.bool", u"true"}}, Served).text,
            u"\r\nfunction ___get_timeout_bool(player: TPlayer): boolean;\r\nbegin\r\nresult := "
            u"true;\r\nend;");
  EXPECT_EQ(Unit(u"get_status_str_interface", {{u"get.gamestatus.str", u"  "}}, Served).text, u"");
  EXPECT_EQ(Unit(u"get_status_str_interface", {{u"race.get.gamestatus.str", u"'x'"}}, Served).text,
            u"function ___get_status_str_interface(status: int64; main: boolean): string;\r\n"
            u"begin\r\nif status = -1 then status := game.status;\r\nresult := 'x';\r\nend;");
  EXPECT_FALSE(Unit(u"user_public", {}, Served).known);
}

// --- The candidate screen's numbers ------------------------------------------------------------

TEST(PlayerCountRequirement, TwoCountsComeBeforeTheConsecutiveRule) {
  TCountTexts texts;
  texts.Etc = [](uint32_t form, const std::u16string& text) {
    return u"etc:" + IntToText(form) + u"(" + text + u")";
  };
  texts.FromTo = [](uint32_t form, uint32_t min, uint32_t max) {
    return u"from:" + IntToText(form) + u"(" + IntToText(min) + u"," + IntToText(max) + u")";
  };
  texts.Or = [] { return std::u16string(u"or"); };
  const struct {
    std::vector<uint32_t> counts;
    std::u16string text;
  } cases[] = {
      {{2, 3}, u"etc:3(2 or 3)"},       {{3, 2}, u"etc:3(2 or 3)"}, {{2, 3, 4}, u"from:4(2,4)"},
      {{2, 4, 6}, u"etc:6(2, 4 or 6)"}, {{4}, u"etc:4(4)"},         {{}, u""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PlayerCountRequirement(c.counts, texts), c.text) << U8(c.text);
}

TEST(PrefilledBotCount, TheFirstCountNotReachedInTheRoomsOrder) {
  const struct {
    std::vector<uint32_t> counts;
    int entries;
    int bots;
  } cases[] = {
      {{2}, 1, 1},    {{2, 3, 4}, 1, 1}, {{2, 3, 4}, 2, 0}, {{4, 2}, 1, 1}, {{5, 2}, 3, 2},
      {{2, 5}, 3, 2}, {{2}, 3, 0},       {{3}, 4, 0},       {{}, 1, 0},     {{4000000000u}, 1, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PrefilledBotCount(c.counts, c.entries), c.bots)
        << c.counts.size() << " counts, " << c.entries << " entries";
}

// --- An offline game window ---------------------------------------------------------------------

TEST_F(GameWindowTest, AnOfflineRaceRunsItsProgramWithTheHooksOfThePackage) {
  TGameRoomInterf& window = OpenOffline();
  ASSERT_EQ(window.roomState(), rsDone);
  ASSERT_NE(window.Game(), nullptr);
  const TGameHookFlags flags = window.HookFlags();
  EXPECT_TRUE(flags.StartExists);
  EXPECT_TRUE(flags.StatusStrExists);
  EXPECT_TRUE(flags.TurnExists);
  EXPECT_TRUE(flags.BotExists);
  EXPECT_TRUE(flags.PlayerPublicExists);
  EXPECT_TRUE(window.GameControl()->BotScript());
  EXPECT_FALSE(window.Syncing());
  ASSERT_NE(window.BotTimer(), nullptr);
  EXPECT_FALSE(window.BotTimer()->Enabled());
  EXPECT_FALSE(window.TurnTimer()->Enabled());
}

// The offline race with its candidate screen: my entry and the bots the package's counts ask for.
class CandidateScreenTest : public GameWindowTest {
protected:
  TGameRoomInterf& Screen() {
    TGameRoomInterf& window = OpenOffline();
    window.DoneSubtitle();
    window.BuildCandidates();
    return window;
  }
  static void Mark(TGameRoomInterf& window, int row, bool mark) {
    window.Candidates()->SetItemIndex(row);
    window.Candidates()->Setselected(row, mark);
    window.CandidateMarked(row);
  }
  static std::u16string Seat(TGameRoomInterf& window, int seat, const char16_t* name) {
    return window.Game()->get(u"p__" + IntToText(seat)).Get(name).GetValue().ToText();
  }
};

TEST_F(CandidateScreenTest, TheManagerIsReadyAndABotFillsTheSmallestCount) {
  TGameRoomInterf& window = Screen();
  ASSERT_TRUE(window.isManager());
  EXPECT_EQ(window.Role(*window.User()), RoleReady);
  EXPECT_EQ(Rows(window), (std::vector<std::string>{"you [x]", "Bot1 [x]"}));
  ASSERT_NE(window.StartButton(), nullptr);
  EXPECT_EQ(U8(window.StartButton()->Caption()), "Start [2]");
  EXPECT_EQ(window.Game()->seatCount(), 2);
}

TEST_F(CandidateScreenTest, MyOwnMarkComesBackAndAnUnmarkedBotGoesWhenClicked) {
  TGameRoomInterf& window = Screen();
  ASSERT_EQ(Rows(window).size(), 2u);
  Mark(window, 0, false);
  EXPECT_EQ(Rows(window)[0], "you [x]");
  EXPECT_EQ(window.Role(*window.User()), RoleReady);

  // A marked bot stays when clicked; unmarked, a click takes it away.
  window.Candidates()->SetItemIndex(1);
  window.CandidateClick();
  EXPECT_EQ(Rows(window).size(), 2u);
  Mark(window, 1, false);
  EXPECT_EQ(U8(window.StartButton()->Caption()), "Start [1]");
  window.CandidateClick();
  EXPECT_EQ(Rows(window), (std::vector<std::string>{"you [x]"}));
}

TEST_F(CandidateScreenTest, AddedBotsAreNumberedAgainAndStartInSeatsOfTheirOwnNames) {
  TGameRoomInterf& window = Screen();
  window.AddBot();
  EXPECT_EQ(Rows(window), (std::vector<std::string>{"you [x]", "Bot1 [x]", "Bot2 [x]"}));
  EXPECT_EQ(window.Game()->seatCount(), 3);
  window.StartGame();
  Drain();
  EXPECT_EQ(Seat(window, 0, u"id"), u"1");
  EXPECT_EQ(Seat(window, 1, u"id"), u"0");
  EXPECT_EQ(Seat(window, 2, u"id"), u"0");
  // Every bot's name list holds one name: the second bot cannot have it and gets its number.
  EXPECT_EQ(Seat(window, 1, u"name"), u"Max");
  EXPECT_EQ(Seat(window, 2, u"name"), u"Bot3");
}

TEST_F(CandidateScreenTest, TheScreensButtonsAnswerTheKeyboard) {
  TGameRoomInterf& window = Screen();
  ASSERT_NE(window.StartButton(), nullptr);
  platform::ui::TestDriver keys(*window.GameForm());
  // "Add a bot" by its button from the keyboard: the space bar on the focused button.
  ASSERT_EQ(Rows(window).size(), 2u);
  window.AddBotButton()->setFocus();
  keys.Press(' ');
  Drain();
  EXPECT_EQ(Rows(window).size(), 3u);
  // Enter presses the default button, "start".
  keys.Press('\r');
  Drain();
  EXPECT_TRUE(window.Game()->isStarted());
}

// My role set to watching only, as the serving side would have it.
void WatchOnly(TGameRoomInterf& window, TUser& me) {
  TChangeModeScope trusted(*window.Room(), ChangeModeTrusted);
  me.PublicSection()->Find(u"player")->SetValue(Variant(int32_t{RoleViewerOnly}));
  ASSERT_EQ(window.Role(me), RoleViewerOnly);
}

TEST_F(GameWindowTest, ASecondToggleWithinASecondDoesNothing) {
  TGameRoomInterf& window = OpenOffline();
  TUser& me = *window.User();
  // The manager is ready once the room has loaded; this test starts from watching only.
  WatchOnly(window, me);
  Pass(1000ms);
  window.TogglePlayer(me);
  const int first = window.Role(me);
  EXPECT_NE(first, RoleViewerOnly);
  window.TogglePlayer(me);
  EXPECT_EQ(window.Role(me), first);
  Pass(1000ms);
  window.TogglePlayer(me);
  EXPECT_EQ(window.Role(me), RoleViewerOnly);
}

TEST_F(GameWindowTest, AViewerBecomesReadyOnlyAsTheManager) {
  TGameRoomInterf& window = OpenOffline();
  TUser& me = *window.User();
  WatchOnly(window, me);
  Pass(1000ms);
  {
    // Another user manages the room: my toggle makes me a viewer who may play, not ready.
    TChangeModeScope trusted(*window.Room(), ChangeModeTrusted);
    window.Room()->SetManager(99);
  }
  // The window learns of the new manager.
  Drain();
  ASSERT_FALSE(window.isManager());
  ASSERT_EQ(window.Role(me), RoleViewerOnly);
  window.TogglePlayer(me);
  EXPECT_EQ(window.Role(me), RoleViewer);
  Pass(1000ms);
  window.TogglePlayer(me);
  ASSERT_EQ(window.Role(me), RoleViewerOnly);
  {
    // Nobody manages it: my toggle takes the management and makes me ready.
    TChangeModeScope trusted(*window.Room(), ChangeModeTrusted);
    window.Room()->SetManager(0);
  }
  Pass(1000ms);
  window.TogglePlayer(me);
  EXPECT_EQ(window.Room()->Manager(), 1u);
  EXPECT_EQ(window.Role(me), RoleReady);
}

TEST_F(GameWindowTest, AManagerWhoOnlyWatchesLeavesTheRoomWithoutManager) {
  TGameRoomInterf& window = OpenOffline();
  TUser& me = *window.User();
  window.DoneSubtitle();
  ASSERT_EQ(window.Role(me), RoleReady);
  ASSERT_EQ(window.Room()->Manager(), 1u);
  EXPECT_TRUE(window.SetReady(me, false));
  EXPECT_EQ(window.Role(me), RoleViewerOnly);
  EXPECT_EQ(window.Room()->Manager(), 0u);
}

TEST_F(GameWindowTest, APrivateLineBeforeMyPlayerWaitsUntilMySeatExists) {
  TGameRoomInterf& window = OpenOffline();
  std::vector<std::u16string> lines = {u"t={t__0,[{secret,5}]}", u"x=1"};
  window.ProcessReplyLines(lines, true);
  EXPECT_EQ(lines, std::vector<std::u16string>{u"x=1"});
  EXPECT_EQ(window.PlayerPrivateConf(), u"{t__0,[{secret,5}]}");
  {
    TChangeModeScope trusted(*window.Room(), ChangeModeTrusted);
    window.Room()->get(u"i__").Get(u"countplayers").SetValue(Variant(int32_t{2}));
    window.Room()->get(u"p__0").Get(u"id").SetValue(Variant::OfInt(varLongWord, 1));
  }
  TPlayer* me = window.Game()->myPlayer();
  ASSERT_NE(me, nullptr);
  ASSERT_NE(me->PrivateSection(), nullptr);
  window.ApplyPlayerPrivateConf(true);
  EXPECT_EQ(me->PrivateSection()->Get(u"secret").GetValue().AsInteger(), 5);
  EXPECT_EQ(window.PlayerPrivateConf(), u"");

  // A term that cannot be read reaches nobody as an exception; it is dropped, and my parameters
  // keep their values.
  lines = {u"t={t__0,[{secret,=7}]}"};
  window.ProcessReplyLines(lines, false);
  ASSERT_EQ(window.PlayerPrivateConf(), u"{t__0,[{secret,=7}]}");
  EXPECT_NO_THROW(window.ApplyPlayerPrivateConf(true));
  EXPECT_EQ(me->PrivateSection()->Get(u"secret").GetValue().AsInteger(), 5);
  EXPECT_EQ(window.PlayerPrivateConf(), u"");
  EXPECT_NO_THROW(window.ReplyError(u"", u"", u"{t__0,[{secret,=8}]}", u""));
  EXPECT_EQ(me->PrivateSection()->Get(u"secret").GetValue().AsInteger(), 5);
}

TEST_F(CandidateScreenTest, OnlyAPlayerInPlayMayStartAStepFromTheProgram) {
  TGameRoomInterf& window = Screen();
  THtScriptParser& script = *window.Scripter();
  // A viewer's step is refused and leaves the room's data as it was.
  EXPECT_FALSE(script.Evaluate(u"self.synchprepare").AsBoolean());
  EXPECT_FALSE(window.Room()->Updating());
  window.StartGame();
  Drain();
  ASSERT_TRUE(window.Game()->isStarted());
  ASSERT_NE(window.Game()->myPlayer(), nullptr);
  EXPECT_TRUE(script.Evaluate(u"self.synchprepare(true, true)").AsBoolean());
  EXPECT_TRUE(window.Room()->Updating());
  window.synchCancel(false);
  window.Room()->SetUpdating(false);
  {
    TChangeModeScope trusted(*window.Room(), ChangeModeTrusted);
    window.Game()->myPlayer()->winner();
  }
  EXPECT_FALSE(script.Evaluate(u"self.synchprepare").AsBoolean());
}

TEST_F(GameWindowTest, TheActionButtonNarrowsTheStatusBarWhileItShows) {
  TGameRoomInterf& window = OpenOffline();
  TGameRoomForm& form = *window.GameForm();
  const int width = form.Bounds().width;
  int clicks = 0;
  window.SetAction(u"ready_to_play");
  window.SetActionHandler([&clicks] { ++clicks; });
  EXPECT_TRUE(form.statusButton().Visible());
  EXPECT_FALSE(window.ActionText().empty());
  EXPECT_EQ(form.statusBar().Bounds().width, width - ActionButtonWidth);
  EXPECT_EQ(form.statusButton().Bounds().left, width - ActionButtonWidth);
  EXPECT_NE(window.ShownActionButton(), nullptr);
  form.statusButton().Click();
  EXPECT_EQ(clicks, 1);
  window.ClearAction();
  EXPECT_FALSE(form.statusButton().Visible());
  EXPECT_EQ(form.statusBar().Bounds().width, width);
  EXPECT_EQ(window.ShownActionButton(), nullptr);
  form.statusButton().Click();
  EXPECT_EQ(clicks, 1);
}

// The action button goes while it has the focus in a window without a chat in sight (the player
// got ready with his chat off): the focus stays on a control the window shows, from which Tab
// goes on, not on the window itself, which no Tab leaves.
TEST_F(GameWindowTest, AnActionButtonGoingWithTheFocusLeavesItOnAControl) {
  TGameRoomInterf& window = OpenOffline();
  TGameRoomForm& form = *window.GameForm();
  ASSERT_EQ(window.ChatPanel(), nullptr);
  window.SetAction(u"ready_to_play");
  ASSERT_TRUE(form.statusButton().SetFocus());
  window.ClearAction();
  const platform::ui::Control* focused = form.FocusedControl();
  ASSERT_NE(focused, nullptr);
  EXPECT_NE(focused, &form);
  EXPECT_TRUE(focused->Showing());
  form.FocusNext();
  EXPECT_NE(form.FocusedControl(), &form);
}

TEST_F(GameWindowTest, AClosedGameWindowGoesWithItsTimersAndTheNextOneRuns) {
  for (int round = 0; round < 2; ++round) {
    TGameRoomInterf& window = OpenOffline();
    ASSERT_EQ(window.roomState(), rsDone) << round;
    window.Close(true);
    Drain();
    windows.clear();
    gameForms.clear();
    Pass(5000ms);
  }
}

// The main window opens a game room by name: an offline game against bots has no server id.
class GameRoomBesideMainWindowTest : public MainInterfTest {
protected:
  GameRoomBesideMainWindowTest() { RegisterGameWindowScripts(); }
  ~GameRoomBesideMainWindowTest() override {
    form.reset();
    DoneGlobals();
  }
  // The signed-in user's main window opens the offline race game by name.
  TGameRoomInterf* OpenRace(TMainInterf& main) {
    Drain();
    SignInForRooms(*session, 1);
    RegisterGameRoomConstructor();
    session->Answer("get", RaceOfflinePackage());
    return dynamic_cast<TGameRoomInterf*>(main.startGameRoom(u" Race ", ROOM_OFFLINE));
  }
};

TEST_F(GameRoomBesideMainWindowTest, AnOfflineGameOpensAsAGameWindowWithoutServerId) {
  TMainInterf& main = Start();
  TGameRoomInterf* window = OpenRace(main);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->ServerID(), 0u);
  EXPECT_TRUE(window->IsOfflineGame());
  EXPECT_NE(window->GameForm(), nullptr);
  Drain();
  window->Close(true);
  Drain();
}

// The room menu's "Rules" asks the main window for the dialog of the game's rules, named by the
// room's id: the room reaches the main window through the globals' link to it.
TEST_F(GameRoomBesideMainWindowTest, RulesOpenTheRulesDialogOfTheRoom) {
  TMainInterf& main = Start();
  TGameRoomInterf* window = OpenRace(main);
  ASSERT_NE(window, nullptr);
  Drain();
  window->Rules();
  Drain();
  const TVariantDynArray id{Variant(std::u16string(window->Room()->Name()))};
  EXPECT_NE(main.findDialog(u"info", id, 1), nullptr);
  window->Close(true);
  Drain();
}

} // namespace
} // namespace qev::client::testing
