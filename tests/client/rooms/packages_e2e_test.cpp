// The room packages under examples/packages played end to end in one process and in virtual
// time, as development rooms opened from the main window: each package copied into the
// development folder, its serving window and test clients connected from its development menu,
// the keys pressed on the windows' forms. The chess room against its computer, whose search runs
// on the engine's worker thread; the card game of three windows, each hand seen by its owner only
// and a move against the rules rolled back; the dice game rolled by the serving side; the card
// and dice games played to their end, which names the winner; the chat room with a line sent and
// heard.
#include "client/cross_controls/CC.button.h"
#include "client/cross_controls/CC.chatpanel.h"
#include "client/cross_controls/CC.container.factories.h"
#include "client/cross_controls/CC.listview.h"
#include "client/cross_controls/CC.textedit.h"
#include "client/cross_controls/funcs.codec.h"
#include "client/games/Interf.gameroom.cards.h"
#include "client/games/exData.board.h"
#include "client/games/exData.cards.h"
#include "client/games/exData.custom.h"
#include "client/games/exData.dice.h"
#include "client/games/exPanel.board.h"
#include "client/games/exPanel.cards.h"
#include "client/games/exPanel.custom.h"
#include "client/games/exPanel.dice.h"
#include "client/games/gameEngine.cards.h"
#include "client/games/gameEngine.chess.engine.h"
#include "client/rooms/Ctrl.customroom.h"
#include "client/rooms/Ctrl.gameroom.h"
#include "client/rooms/Interf.chatroom.h"
#include "client/rooms/Interf.gameroom.h"
#include "client/rooms/Interf.userroom.h"
#include "client/rooms/Room.game.h"
#include "client/scripter/htscriptparse.hostcalls.h"
#include "client/shell/Interf.custom.globals.h"
#include "client/shell/Interf.main.h"
#include "common/utf.h"
#include "platform/ui/driver.h"
#include "platform/ui/shortcuts.h"
#include "sim/service/community/packages.h"
#include "tests/client/cross_controls/speech/speech_fixture.h"
#include "tests/client/rooms/chat_room_fixture.h"
#include "tests/client/rooms/dev_package_fixture.h"
#include "tests/client/rooms/game_window_fixture.h"
#include "tests/client/rooms/speaking_client_fixture.h"
#include "tests/client/rooms/transcript_record.h"
#include "tests/client/shell/main_interf_fixture.h"
#include "tests/client/shell/script_globals.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <thread>

// Drawing text loads fontconfig, which keeps its caches until the process ends; the leak checker
// of the sanitizer build would count them.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so";
}

namespace qev::client::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::ui::ScAlt;
using platform::ui::ScCtrl;
using platform::ui::ScShift;

constexpr int KeyEnter = 0x0D, KeySpace = 0x20;

// The containers' panel makers of the games, as the client gives them.
void RegisterPanelMakers() {
  THtScriptParser& engine = GetScriptGlobal();
  TPanelMakers makers;
  makers.ChatPanel = &MakeChatPanel;
  makers.CustomExPanel = &MakeCustomExPanel;
  makers.DiceExPanel = &MakeDiceExPanel;
  makers.BoardExPanel = &MakeBoardExPanel;
  makers.CardsExPanel = &MakeCardsExPanel;
  RegisterContainerFactories(engine, makers);
}

// Every game unit registered with the script engine as the client registers it, and the
// containers' panel makers of the games.
void RegisterGameUnits() {
  static const bool registered = [] {
    // Before the chat room's fixture registers the containers with its chat panel maker alone:
    // the first registration of a member is the one scripts see.
    RegisterPanelMakers();
    RegisterChatRoomScripts();
    RegisterGameWindowScripts();
    // The global routines of room programs (addBoardExData, writeLog, ...).
    THtScriptParser& engine = GetScriptGlobal();
    RegisterInterfaceGlobals(engine, GlobalsTestClock());
    if (HostClassOf(engine, typeid(TCustomExData)) == nullptr)
      RegisterCustomExDataScript(engine);
    RegisterBoardExDataScript(engine);
    RegisterCardsExDataScript(engine);
    RegisterDiceExDataScript(engine);
    RegisterExPanelScript(engine);
    RegisterBoardExPanelScript(engine);
    RegisterCardsExPanelScript(engine);
    RegisterDiceExPanelScript(engine);
    RegisterCardsGameEngineScript(engine);
    RegisterChessGameEngineScript(engine);
    RegisterStandardCardTables(engine);
    // The buttons the custom and user rooms' packages place.
    if (HostClassOf(engine, typeid(TButton)) == nullptr)
      RegisterButtonScript(engine);
    RegisterButtonFactories(engine);
    return true;
  }();
  (void)registered;
}

// A package of examples/packages copied into the development folder, as an author puts it there.
void CopyExamplePackage(std::u16string_view kind, std::u16string_view name) {
  const fs::path from = fs::path(QEV_EXAMPLE_PACKAGES) / ToFsPath(kind) / ToFsPath(name);
  const fs::path to = ToFsPath(JoinPathU(JoinPathU(TDirs.Dev, kind), name));
  ASSERT_TRUE(fs::is_directory(from)) << "no example package at " << from;
  fs::create_directories(to);
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

// The control of that kind and name in a container's tree; nil when there is none.
template <class TKind> TKind* FindControl(TContainer& container, std::u16string_view name) {
  for (int i = 0; i < container.Count(); ++i) {
    TCustomControl* child = container.Child(i);
    if (auto* found = dynamic_cast<TKind*>(child); found != nullptr && found->Name() == name)
      return found;
    if (auto* inner = dynamic_cast<TContainer*>(child))
      if (TKind* found = FindControl<TKind>(*inner, name))
        return found;
  }
  return nullptr;
}

class RoomPackages : public SpeakingClientTest {
protected:
  RoomPackages() {
    RegisterGameUnits();
    RegisterChatRoomConstructor();
    RegisterCustomRoomConstructor();
    RegisterUserRoomConstructor();
  }
  ~RoomPackages() override {
    for (auto it = fOpened.rbegin(); it != fOpened.rend(); ++it)
      if (IsOpen(*it))
        (*it)->Close(true);
  }

  template <class TWindow> TWindow* Remember(TGuiInterf* made) {
    auto* window = dynamic_cast<TWindow*>(made);
    if (window != nullptr)
      fOpened.push_back(window);
    return window;
  }
  // The serving window of a development game room, its settings panel done.
  TGameRoomInterf* OpenGame(std::u16string_view name) {
    CopyExamplePackage(u"rgam", name);
    auto* window = Remember<TGameRoomInterf>(Main().startGameRoom(u"@" + std::u16string(name), 0));
    Drain();
    if (window == nullptr || !IsOpen(window))
      return nullptr;
    Keys(*window).Press(KeyEnter);
    Pass(500ms);
    return window;
  }
  // One more window of the package, a test client of the serving window.
  template <class TWindow> TWindow* Connect(TCustomRoomInterf& server) {
    const size_t before = OpenInterfaces().size();
    Keys(server).Press('C', ScAlt | ScShift | ScCtrl);
    Drain();
    Pass(500ms);
    if (OpenInterfaces().size() <= before)
      return nullptr;
    return Remember<TWindow>(dynamic_cast<TGuiInterf*>(OpenInterfaces().front()));
  }
  // The serving window of a development room of that kind, its settings panel done.
  template <class TWindow>
  TWindow* OpenRoom(std::u16string_view kind, std::u16string_view name,
                    const std::function<TGuiInterf*(const std::u16string&)>& open) {
    CopyExamplePackage(kind, name);
    auto* window = Remember<TWindow>(open(u"@" + std::u16string(name)));
    Drain();
    if (window == nullptr || !IsOpen(window))
      return nullptr;
    Keys(*window).Press(KeyEnter);
    Pass(300ms);
    return window;
  }
  // The user presses the button of that name in the window (Space where it has the focus).
  static bool PressButton(TCustomRoomInterf& window, std::u16string_view name) {
    TButton* button = FindControl<TButton>(window, name);
    if (button == nullptr)
      return false;
    button->setFocus();
    Keys(window).Press(KeySpace);
    return true;
  }
  static platform::ui::TestDriver Keys(TCustomRoomInterf& window) {
    return platform::ui::TestDriver(*window.Form());
  }

  // The last error of the window's room program in a routine the client called (an event, a
  // configuration routine): such errors reach no script (the log has them too).
  static std::string ScriptError(TCustomInterf& window) {
    THtScriptParser* script = window.Scripter();
    return script == nullptr ? "no program" : common::Utf16ToUtf8(HostStateOf(*script).LastError);
  }

  std::vector<TGuiInterf*> fOpened;
};

struct TChessRoom {
  TGameRoomInterf& Window;
  TBoardExDataItem& Board() const {
    auto* board = dynamic_cast<TBoardExDataItem*>(Window.Game()->get(u"c__").Get(u"board").Obj());
    EXPECT_NE(board, nullptr);
    return *board;
  }
  TChessGameEngine& Engine() const {
    auto* engine = dynamic_cast<TChessGameEngine*>(Board().Engine());
    EXPECT_NE(engine, nullptr);
    return *engine;
  }
  // The board's panel in the window.
  TBoardExPanel* Panel() const { return FindControl<TBoardExPanel>(Window, u"board"); }
  // The piece letters of a rank, from file a ("." for an empty square).
  std::string Rank(int rank) const {
    std::string row;
    for (int file = 0; file < 8; ++file) {
      const int64_t code = Board().get(file, 8 - rank)->GetData(u"val").AsInt64();
      row += code == 0 ? '.' : "PNBRACQKpnbracqk"[(code - 1) % 16];
    }
    return row;
  }
};

// Chess is for two: with a test client in the room, the bot the candidate screen added (its last
// entry) is unmarked.
void LeaveTheBotOut(TGameRoomInterf& server) {
  TListView* candidates = server.Candidates();
  ASSERT_NE(candidates, nullptr);
  ASSERT_EQ(candidates->Count(), 3);
  candidates->Setselected(2, false);
}


// The offline entry's reply of the test service for a package of examples/packages: the package
// as that service sends it to a window that serves the room itself, then its title and
// description.
std::string OfflinePackageReply(std::u16string_view name) {
  std::map<std::string, sim::ServicePackage> packages;
  std::string error;
  EXPECT_TRUE(sim::LoadDevelopmentPackages(QEV_EXAMPLE_PACKAGES, packages, error)) << error;
  const auto found = packages.find("rgam/" + common::Utf16ToUtf8(name));
  if (found == packages.end())
    return "err:room_not_found";
  const sim::ServicePackage package = sim::WithServingSide(found->second);
  return "[INTERF_BEGIN]\r\n" + package.Text + "\r\n[INTERF_END]\r\noffline\r\n" +
         package.Title + "\r\n" + package.Description;
}

// What the focused control of the window is named to a screen reader.
std::string FocusName(TCustomRoomInterf& window) {
  const platform::ui::Control* focused = window.Form()->FocusedControl();
  return focused != nullptr ? focused->SpokenName() : std::string();
}


// --- Every game ----------------------------------------------------------------------------------

// Each game package runs in its serving window and in a test client's window (the participant's
// program, without the serving side's texts): the game starts in both, neither program fails,
// the participant holds the game's data as the serving side wrote it, and both windows show the
// game's view.
TEST_F(RoomPackages, EachGameRunsInTheServingWindowAndInAParticipantsWindow) {
  StartClient();
  const struct {
    const char16_t* Name;
    const char16_t* Data; // the game data's parameter in c__
    const char16_t* View; // the panel that shows it
  } games[] = {{u"chess", u"board", u"board"},
               {u"match", u"deck", u"mycards"},
               {u"thirty", u"cup", u"dice"}};
  for (const auto& game : games) {
    SCOPED_TRACE(common::Utf16ToUtf8(game.Name));
    TGameRoomInterf* server = OpenGame(game.Name);
    ASSERT_NE(server, nullptr) << LogText();
    auto* client = Connect<TGameRoomInterf>(*server);
    ASSERT_NE(client, nullptr) << ScriptError(*server);
    if (std::u16string_view(game.Name) == u"chess")
      LeaveTheBotOut(*server);
    Keys(*server).Press(KeyEnter);
    Pass(2500ms);
    ASSERT_TRUE(server->Game()->isStarted()) << ScriptError(*server);
    ASSERT_TRUE(client->Game()->isStarted()) << ScriptError(*client);
    EXPECT_EQ(ScriptError(*server), "");
    EXPECT_EQ(ScriptError(*client), "");
    const TConfigParam& served = server->Game()->get(u"c__").Get(game.Data);
    const TConfigParam& received = client->Game()->get(u"c__").Get(game.Data);
    EXPECT_TRUE(received.SameValue(received.GetValue(), served.GetValue()));
    for (TGameRoomInterf* window : {server, client}) {
      SCOPED_TRACE(window == server ? "the serving window" : "the test client");
      const TControl* view = FindControl<TControl>(*window, game.View);
      ASSERT_NE(view, nullptr);
      EXPECT_TRUE(view->Visible());
      EXPECT_TRUE(window->GameForm()->MainPanel().Visible());
    }
    client->Close(true);
    server->Close(true);
    Drain();
  }
}

// A participant reads the board the serving side wrote: the chess position in the test client.
TEST_F(RoomPackages, AChessParticipantSeesTheStartPositionAndItsBoard) {
  StartClient();
  TGameRoomInterf* server = OpenGame(u"chess");
  ASSERT_NE(server, nullptr) << LogText();
  auto* client = Connect<TGameRoomInterf>(*server);
  ASSERT_NE(client, nullptr);
  LeaveTheBotOut(*server);
  Keys(*server).Press(KeyEnter);
  Pass(2500ms);
  ASSERT_TRUE(client->Game()->isStarted());
  TChessRoom chess{*client};
  EXPECT_EQ(chess.Rank(1), "RNBQKBNR");
  EXPECT_EQ(chess.Rank(7), "pppppppp");
  // White (the serving window's user) plays e2e4: the participant's engine has the position
  // with black to move, as the serving side's has.
  TChessRoom white{*server};
  for (const auto& [file, rank] : {std::pair{4, 2}, {4, 4}}) {
    white.Panel()->ItemAt(file, 8 - rank)->setFocus();
    Keys(*server).Press(KeyEnter);
    Drain();
  }
  Pass(500ms);
  EXPECT_EQ(chess.Rank(4), "....P...");
  EXPECT_FALSE(chess.Engine().iswhite());
  EXPECT_EQ(chess.Engine().Hash(), white.Engine().Hash());
  EXPECT_EQ(ScriptError(*client), "");
}

// --- Chat ----------------------------------------------------------------------------------------

// The chat room: its serving window and a test client; a line typed in the client is heard in
// both windows, and the client's leave in the serving one.
TEST_F(RoomPackages, AChatLineTypedInOneWindowIsHeardInTheOther) {
  StartClient();
  CopyExamplePackage(u"rcha", u"meeting");
  auto* server = Remember<TChatRoomInterf>(Main().startChatRoom(u"@meeting", 0));
  Drain();
  ASSERT_NE(server, nullptr) << LogText();
  Keys(*server).Press(KeyEnter);
  Pass(300ms);
  ASSERT_EQ(server->roomState(), rsDone) << ScriptError(*server);
  ASSERT_NE(server->ChatPanel(), nullptr) << ScriptError(*server);
  EXPECT_EQ(common::Utf16ToUtf8(server->PackageTitle()), "The meeting room");
  auto* client = Connect<TChatRoomInterf>(*server);
  ASSERT_NE(client, nullptr);
  ASSERT_NE(client->ChatPanel(), nullptr);
  const std::string guest = common::Utf16ToUtf8(client->User()->StoredName());
  Said();
  client->ChatPanel()->Edit()->setFocus();
  Keys(*client).Press('H', ScShift);
  Keys(*client).Press('I');
  Keys(*client).Press(KeyEnter);
  Pass(300ms);
  EXPECT_EQ(Said(), (std::vector<std::string>{"you: Hi", guest + ": Hi"}));
  client->Close(false);
  Drain();
  Pass(300ms);
  EXPECT_EQ(Said(), (std::vector<std::string>{guest + " leaves\u2026"}));
  EXPECT_EQ(server->Control()->countUsers(), 1);
}

// --- A custom room and a user room --------------------------------------------------------------

// The tally (a custom room): a press in either window asks for one more, the serving side counts,
// and both windows tell it; the manager's "Start over" (Ctrl+N) is refused in the test client's
// window, which is told why, and taken in the serving one; a test client that leaves is gone
// from the room.
TEST_F(RoomPackages, TheTallyCountsInEveryWindowAndOnlyItsManagerStartsItOver) {
  StartClient();
  auto* server = OpenRoom<TCustomRoomInterf>(u"rcus", u"tally", [&](const std::u16string& name) {
    return Main().startCustomRoom(name, 0, -1, {});
  });
  ASSERT_NE(server, nullptr) << LogText();
  ASSERT_EQ(server->roomState(), rsDone) << ScriptError(*server);
  EXPECT_EQ(common::Utf16ToUtf8(server->PackageTitle()), "The tally");
  auto* client = Connect<TCustomRoomInterf>(*server);
  ASSERT_NE(client, nullptr) << ScriptError(*server);
  Pass(300ms);
  Said();
  ASSERT_TRUE(PressButton(*client, u"tally_add")) << ScriptError(*client);
  Pass(300ms);
  EXPECT_EQ(Said(), (std::vector<std::string>{"The tally is 1", "The tally is 1"}));
  ASSERT_TRUE(PressButton(*server, u"tally_add"));
  Pass(300ms);
  EXPECT_EQ(Said(), (std::vector<std::string>{"The tally is 2", "The tally is 2"}));

  // The client's window refuses its start over, and says why.
  Keys(*client).Press('N', ScCtrl);
  Pass(300ms);
  EXPECT_EQ(Said(), (std::vector<std::string>{"Only the room's manager starts the tally over"}));
  const auto custom = [](TCustomRoomInterf& window, std::u16string_view name) {
    return window.Room()->get(u"c__").Get(name).GetValue().AsInt64();
  };
  EXPECT_EQ(custom(*client, u"ask"), 0);
  EXPECT_EQ(custom(*server, u"count"), 2);
  Keys(*server).Press('N', ScCtrl);
  Pass(300ms);
  EXPECT_EQ(Said(), (std::vector<std::string>{"The tally is 0", "The tally is 0"}));
  EXPECT_EQ(custom(*client, u"count"), 0);
  for (TCustomRoomInterf* window : {server, client})
    EXPECT_EQ(ScriptError(*window), "");

  client->Close(false);
  Drain();
  Pass(300ms);
  EXPECT_EQ(server->Control()->countUsers(), 1);
}

// Raised hands (a user room): the test client's raised hand is its own public part, which the
// serving window reads and tells; "Whose hands are up" (Ctrl+H) names it there, and finds no hand
// up once the client has left.
TEST_F(RoomPackages, AHandRaisedInOneWindowIsToldInTheOther) {
  StartClient();
  auto* server = OpenRoom<TUserRoomInterf>(u"ruse", u"hands", [&](const std::u16string& name) {
    return Main().startUserRoom(name, 0);
  });
  ASSERT_NE(server, nullptr) << LogText();
  ASSERT_EQ(server->roomState(), rsDone) << ScriptError(*server);
  auto* client = Connect<TUserRoomInterf>(*server);
  ASSERT_NE(client, nullptr) << ScriptError(*server);
  const std::string guest = common::Utf16ToUtf8(client->User()->StoredName());
  Pass(300ms);
  Said();
  ASSERT_TRUE(PressButton(*client, u"hands_raise")) << ScriptError(*client);
  Pass(300ms);
  EXPECT_EQ(Said(), (std::vector<std::string>{guest + " raises a hand"})) << ScriptError(*server);
  EXPECT_EQ(common::Utf16ToUtf8(FindControl<TButton>(*client, u"hands_raise")->Caption()),
            "Lower my hand");
  Keys(*server).Press('H', ScCtrl);
  Pass(300ms);
  EXPECT_EQ(Said(), (std::vector<std::string>{"Hands up: " + guest}));
  Keys(*client).Press('H', ScCtrl);
  Pass(300ms);
  EXPECT_EQ(Said(), (std::vector<std::string>{"Hands up: mine"}));
  for (TCustomRoomInterf* window : {static_cast<TCustomRoomInterf*>(server),
                                    static_cast<TCustomRoomInterf*>(client)})
    EXPECT_EQ(ScriptError(*window), "");

  client->Close(false);
  Drain();
  Pass(300ms);
  EXPECT_EQ(server->Control()->countUsers(), 1);
  Said();
  Keys(*server).Press('H', ScCtrl);
  Pass(300ms);
  EXPECT_EQ(Said(), (std::vector<std::string>{"No hand is up"}));
}

// --- Chess ---------------------------------------------------------------------------------------

TEST_F(RoomPackages, ChessAgainstTheComputerPlaysLegalMovesUntilTheGameEnds) {
  StartClient();
  TGameRoomInterf* window = OpenGame(u"chess");
  ASSERT_NE(window, nullptr) << LogText();
  // The computer fills the second seat of the candidate screen.
  ASSERT_NE(window->Candidates(), nullptr) << LogText();
  Keys(*window).Press(KeyEnter);
  Pass(2500ms);
  ASSERT_TRUE(window->Game()->isStarted()) << ScriptError(*window);
  TChessRoom chess{*window};
  EXPECT_EQ(chess.Rank(1), "RNBQKBNR");
  EXPECT_EQ(chess.Rank(8), "rnbqkbnr");
  ASSERT_NE(chess.Panel(), nullptr) << ScriptError(*window);
  // A move is two squares chosen with Enter; the computer answers after its pause.
  const auto move = [&](int fromFile, int fromRank, int toFile, int toRank) {
    for (const auto& [file, rank] : {std::pair{fromFile, fromRank}, {toFile, toRank}}) {
      chess.Panel()->ItemAt(file, 8 - rank)->setFocus();
      Keys(*window).Press(KeyEnter);
      Drain();
    }
    Pass(500ms);
  };
  move(4, 2, 4, 5); // e2e5: a pawn does not go three squares
  EXPECT_EQ(chess.Rank(2), "PPPPPPPP");
  EXPECT_TRUE(chess.Engine().iswhite());
  // The refusal is the program's runtime error, told with the line of the step it refused.
  EXPECT_TRUE(ScriptError(*window).starts_with("chess_illegal_move at line "))
      << ScriptError(*window) << ": the serving side refused it";
  const struct {
    int FromFile, FromRank, ToFile, ToRank;
  } mine[] = {{4, 2, 4, 4}, {6, 1, 5, 3}, {1, 1, 2, 3}}; // e2e4, g1f3, b1c3
  for (const auto& m : mine) {
    const std::u16string before = chess.Engine().Hash();
    move(m.FromFile, m.FromRank, m.ToFile, m.ToRank);
    EXPECT_NE(chess.Engine().Hash(), before) << "my move was played";
    const std::u16string answered = chess.Engine().Hash();
    Pass(3500ms);
    EXPECT_TRUE(chess.Engine().iswhite()) << "the computer answered";
    EXPECT_NE(chess.Engine().Hash(), answered);
    EXPECT_FALSE(window->Game()->isOver());
  }
  EXPECT_EQ(chess.Rank(1), "R.BQKB.R");
  EXPECT_EQ(chess.Rank(2).substr(4, 1), ".");
  // Black's computer moved three times: its pieces have left their first squares.
  EXPECT_NE(chess.Rank(7) + chess.Rank(8), "pppppppprnbqkbnr");
}


// Chess against the computer as the main window opens it (offline): the candidate screen's
// Enter starts it, and the user, white, moves with the board's keys: the arrows to E2 and Enter,
// then to E4 and Enter; the move is heard and the computer answers. As on the display: the
// package is the one the test service sends, and the user is signed in with the account id the
// service gave (not 1).
TEST_F(RoomPackages, OfflineChessIsPlayedWithTheBoardsKeys) {
  StartClient(1000);
  session->Answer("get", OfflinePackageReply(u"chess"));
  auto* window =
      Remember<TGameRoomInterf>(Main().startGameRoom(u"chess", ROOM_OFFLINE));
  Drain();
  ASSERT_NE(window, nullptr) << LogText();
  Keys(*window).Press(KeyEnter); // the settings done
  Pass(500ms);
  ASSERT_NE(window->Candidates(), nullptr) << LogText();
  Keys(*window).Press(KeyEnter); // start
  Pass(2500ms);
  ASSERT_TRUE(window->Game()->isStarted()) << ScriptError(*window);
  std::vector<std::string> heard = Said();
  TChessRoom chess{*window};
  ASSERT_NE(chess.Panel(), nullptr) << ScriptError(*window);
  const auto press = [&](int key, int times = 1) {
    for (int i = 0; i < times; ++i) {
      Keys(*window).Press(key);
      Drain();
    }
  };
  for (int step = 0; step < 8 && FocusName(*window).find("A8") == std::string::npos; ++step)
    press(platform::ui::VkTab);
  ASSERT_NE(FocusName(*window).find("A8"), std::string::npos) << FocusName(*window);
  press(platform::ui::VkDown, 6);
  press(platform::ui::VkRight, 4);
  ASSERT_NE(FocusName(*window).find("E2"), std::string::npos) << FocusName(*window);
  press(KeyEnter);
  press(platform::ui::VkUp, 2);
  ASSERT_NE(FocusName(*window).find("E4"), std::string::npos) << FocusName(*window);
  press(KeyEnter);
  Pass(500ms);
  EXPECT_EQ(ScriptError(*window), "");
  EXPECT_EQ(chess.Rank(2), "PPPP.PPP");
  EXPECT_EQ(chess.Rank(4), "....P...");
  for (const std::string& text : Said())
    heard.push_back(text);
  std::string all;
  for (const std::string& text : heard)
    all += text + "|";
  // The start tells the colour played and whose turn it is, Enter on E2 the piece picked up,
  // Enter on E4 the move.
  EXPECT_NE(all.find("You play white. White to move. Your turn|white pawn E2 selected|"),
            std::string::npos)
      << all;
  EXPECT_NE(all.find("|white pawn from E2 to E4"), std::string::npos) << all;
  Pass(3500ms);
  EXPECT_TRUE(chess.Engine().iswhite()) << "the computer answered";
}

// The computer with a queen against a lone king mates it through the room's own program, which
// keeps the moves played and hands them to its engine (where no mate table knows an ending they
// keep the chase from coming back to a position it has played). White, the user, is left its
// king alone and steps it to its first legal square each time; black, the computer, has its king
// and queen.
TEST_F(RoomPackages, TheComputerWithAQueenMatesALoneKingInTheRoom) {
  StartClient();
  TGameRoomInterf* window = OpenGame(u"chess");
  ASSERT_NE(window, nullptr) << LogText();
  TConfigParam& played = window->Game()->get(u"c__").Get(u"history");
  {
    // A move left over from an earlier game.
    TChangeModeScope trusted(*window->Game(), ChangeModeTrusted);
    VarArray earlier;
    earlier.Items.emplace_back(u"e2e4");
    played.SetValue(Variant::OfArray(std::move(earlier)));
  }
  Keys(*window).Press(KeyEnter);
  Pass(2500ms);
  ASSERT_TRUE(window->Game()->isStarted()) << ScriptError(*window);
  ASSERT_TRUE(played.GetValue().IsArray());
  EXPECT_TRUE(played.GetValue().RawArray().Items.empty()) << "a new game has no moves played";
  TChessRoom chess{*window};
  ASSERT_NE(chess.Panel(), nullptr) << ScriptError(*window);
  {
    // 4k3/3q4/8/8/8/2K5/8/8 w: no castling, no en-passant square, no move counted yet.
    TChangeModeScope trusted(*window->Game(), ChangeModeTrusted);
    for (int file = 0; file < 8; ++file)
      for (int rank = 1; rank <= 8; ++rank)
        chess.Board().get(file, 8 - rank)->SetData(u"val", Variant(int32_t{0}));
    const struct { int File, Rank, Code; } pieces[] = {{2, 3, 8}, {4, 8, 16}, {3, 7, 15}};
    for (const auto& piece : pieces)
      chess.Board().get(piece.File, 8 - piece.Rank)->SetData(u"val", Variant(piece.Code));
    TConfigParam& status = window->Game()->get(u"c__").Get(u"e__chess");
    status.SetValue(Variant::OfInt(varUInt64, status.GetValue().AsInt64() & 1));
  }
  chess.Engine().UpdateData();
  ASSERT_EQ(chess.Rank(3), "..K.....");
  ASSERT_EQ(chess.Engine().MoveList().size(), 5u) << "the queen holds the d-file";
  int moves = 0;
  std::u16string first;
  while (!window->Game()->isOver() && moves < 60) {
    ASSERT_TRUE(chess.Engine().iswhite()) << "the computer did not answer after " << moves;
    const std::u16string mine = chess.Engine().MoveList().front();
    if (moves == 0)
      first = mine;
    for (size_t at : {size_t{0}, size_t{2}}) {
      chess.Panel()->ItemAt(mine[at] - u'a', 8 - (mine[at + 1] - u'0'))->setFocus();
      Keys(*window).Press(KeyEnter);
      Drain();
    }
    Pass(500ms);
    ASSERT_FALSE(chess.Engine().iswhite()) << "my move was not played";
    Pass(3500ms);
    ++moves;
  }
  EXPECT_TRUE(window->Game()->isOver()) << moves << " moves";
  EXPECT_TRUE(chess.Engine().ismat()) << "after " << moves << " moves";
  EXPECT_EQ(window->Game()->Status(), 5) << "the room's status: checkmate";
  // The queen's mate table leads the computer: it mates well within the table's longest mate
  // (10 moves), where the chase of old took 19.
  EXPECT_EQ(moves, 6);
  // Every move of either side is in the room's record of the game, oldest first.
  const Variant history = played.GetValue();
  ASSERT_TRUE(history.IsArray());
  EXPECT_EQ(history.RawArray().Items.size(), static_cast<size_t>(2 * moves));
  EXPECT_EQ(history.RawArray().Items.front().ToText(), first);
  // The room's state, which an offline save holds and a resumed save gives back, carries them.
  EXPECT_NE(window->Control()->serializeData().find(
                EncodeBase64Line(EncodeTypedList(history.RawArray().Items))),
            std::u16string::npos);
  EXPECT_EQ(ScriptError(*window), "");
}

// --- Cards ---------------------------------------------------------------------------------------

// A seat's hand as a window holds it.
TCardsExDataItem* Hand(TGameRoomInterf& window, int seat) {
  TPlayer* player = window.Game()->PlayerByRealIndex(seat);
  if (player == nullptr)
    return nullptr;
  const TConfigParam* param = FindSeatParam(player->PublicSection(), u"cards");
  return param != nullptr ? dynamic_cast<TCardsExDataItem*>(param->Obj()) : nullptr;
}

// The faces a window knows of a hand: value and suit per card, "?" where it knows none.
std::string Faces(TCardsExDataItem& hand) {
  std::string faces;
  for (int i = 0; i < hand.Count(); ++i) {
    TCard* card = hand.Get(i);
    faces += card == nullptr || !card->GetDefined() || card->Value() < 0
                 ? std::string("? ")
                 : std::to_string(card->Value()) + "/" + std::to_string(card->Suit()) + " ";
  }
  return faces;
}

// The card on the table as a window sees it.
TCard* Top(TGameRoomInterf& window) {
  auto* center = dynamic_cast<TCardsExDataItem*>(window.Game()->get(u"c__").Get(u"center").Obj());
  return center != nullptr ? center->Get(-1) : nullptr;
}

// The first card of a hand that fits the card on the table (of its suit or value), or the first
// that does not; nil when there is none.
TCard* FittingCard(TCardsExDataItem& hand, TCard& top, bool fitting) {
  for (int i = 0; i < hand.Count(); ++i)
    if (TCard* card = hand.Get(i);
        card != nullptr && (card->Value() == top.Value() || card->Suit() == top.Suit()) == fitting)
      return card;
  return nullptr;
}

// The item of the table's "mycards" panel of the window that shows the card; nil when none does.
TCardsExItem* CardItem(TGameRoomInterf& window, TCard& card) {
  auto* mine = FindControl<TCardsExPanel>(window, u"mycards");
  if (mine == nullptr)
    return nullptr;
  for (int i = 0; i < mine->Count(); ++i)
    if (auto* item = dynamic_cast<TCardsExItem*>(mine->Child(i));
        item != nullptr && item->Card() == &card)
      return item;
  return nullptr;
}
bool ShowsCard(TGameRoomInterf& window, TCard& card) {
  return CardItem(window, card) != nullptr;
}

// Three seats, two of them windows of the development room and one a bot, dealt on the serving
// side onto the standard table: each window knows the faces of its own hand only; a card laid out
// of turn and a card that does not fit are refused and roll back; a card that fits goes to the
// table.
constexpr uint32_t SeedOfTheDeal = 1;

TEST_F(RoomPackages, TheCardGameDealsHandsThatOnlyTheirOwnersSeeAndRefusesMovesAgainstTheRules) {
  // One deal, the same in every run: the moves below follow from it.
  ProcessRandom().Seed(SeedOfTheDeal);
  StartClient();
  TGameRoomInterf* server = OpenGame(u"match");
  ASSERT_NE(server, nullptr) << LogText();
  auto* client = Connect<TGameRoomInterf>(*server);
  ASSERT_NE(client, nullptr) << ScriptError(*server);
  ASSERT_NE(server->Candidates(), nullptr);
  Keys(*server).Press(KeyEnter);
  Pass(2500ms);
  ASSERT_TRUE(client->Game()->isStarted()) << ScriptError(*server) << ScriptError(*client);
  ASSERT_EQ(client->Game()->countPlayers(false, 0), 3);
  TPlayer* me = client->Game()->myPlayer();
  ASSERT_NE(me, nullptr);
  const int mine = me->realIndex();
  for (int seat = 0; seat < 3; ++seat) {
    SCOPED_TRACE(seat);
    TCardsExDataItem* hand = Hand(*client, seat);
    ASSERT_NE(hand, nullptr) << ScriptError(*client);
    ASSERT_EQ(hand->Count(), 5) << ScriptError(*server) << "\n" << ScriptError(*client);
    const std::string faces = Faces(*hand);
    if (seat == mine)
      EXPECT_EQ(faces.find('?'), std::string::npos) << faces;
    else
      EXPECT_EQ(faces, "? ? ? ? ? ") << "another player's hand is face down here";
  }
  auto* center = dynamic_cast<TCardsExDataItem*>(client->Game()->get(u"c__").Get(u"center").Obj());
  ASSERT_NE(center, nullptr);
  ASSERT_EQ(center->Count(), 1);
  TCard* top = center->Get(-1);
  ASSERT_NE(top, nullptr);
  EXPECT_GE(top->Value(), 0) << "the card on the table is face up";

  // The serving window's user moves first: the client's card is refused and stays in its hand.
  ASSERT_NE(client->Game()->get(u"c__").Get(u"activeplayer").GetValue().AsInt64(), mine + 1);
  TCardsExDataItem& clientHand = *Hand(*client, mine);
  // The test client's table shows its hand: its user lays a card with Enter on it.
  TCardsExItem* first = CardItem(*client, *clientHand.Get(0));
  ASSERT_NE(first, nullptr) << "the client's table shows its hand";
  first->setFocus();
  Said();
  Keys(*client).Press(KeyEnter);
  Pass(500ms);
  EXPECT_EQ(clientHand.Count(), 5);
  EXPECT_EQ(center->Count(), 1);
  EXPECT_EQ(client->Game()->get(u"c__").Get(u"move").GetValue().AsInt64(), 0) << "never sent";
  EXPECT_EQ(ScriptError(*client), "");
  const std::vector<std::string> refused = Said();
  EXPECT_NE(std::find(refused.begin(), refused.end(), "It is not your turn"), refused.end())
      << ::testing::PrintToString(refused);

  // The serving window's user lays a card that fits (or draws), then the bot moves.
  TCardsExDataItem& serverHand = *Hand(*server, server->Game()->myPlayer()->realIndex());
  TCard* fit = FittingCard(serverHand, *Top(*server), true);
  if (fit != nullptr) {
    ASSERT_TRUE(ShowsCard(*server, *fit)) << "the serving window's table shows its hand";
    serverHand.onClick.Call({ObjectToVar(fit)});
  } else
    Keys(*server).Press('D');
  Pass(500ms);
  EXPECT_EQ(serverHand.Count(), fit != nullptr ? 4 : 6) << ScriptError(*server);
  EXPECT_EQ(center->Count(), fit != nullptr ? 2 : 1) << "the client's window sees the table";
  EXPECT_EQ(Faces(*Hand(*client, server->Game()->myPlayer()->realIndex())),
            fit != nullptr ? "? ? ? ? " : "? ? ? ? ? ? ");
  Pass(3500ms);
  ASSERT_EQ(client->Game()->get(u"c__").Get(u"activeplayer").GetValue().AsInt64(), mine + 1)
      << "the bot moved; the client's turn";

  // A participant that passes over its own window's checks meets the serving side's referee:
  // a card that does not fit, sent as the client's step, is refused and changes nothing.
  const int tableBefore = center->Count();
  if (TCard* unfit = FittingCard(*Hand(*server, mine), *Top(*server), false)) {
    const std::u16string step = u"{" + server->InterfIDStr() + u",[{c__,[{move," +
                                IntToText(unfit->globalIndex() + 1) + u"}]}]}.";
    const std::u16string reply = server->GameControl()->requestProcessing(
        u"en", u"synch",
        {Variant(step), Variant(u"synchd"),
         Variant(IntToText(static_cast<int64_t>(CustomStepId(*server->Game()))))},
        IntToText(client->User()->ID()), u"");
    EXPECT_EQ(common::Utf16ToUtf8(reply.substr(0, 22)), "err:cards_does_not_fit");
    Pass(500ms);
    EXPECT_EQ(Hand(*server, mine)->Count(), 5);
    EXPECT_EQ(center->Count(), tableBefore);
  }

  // The client's card that does not fit is refused and rolls back; one that fits is laid.
  if (TCard* unfit = FittingCard(clientHand, *Top(*client), false)) {
    clientHand.onClick.Call({ObjectToVar(unfit)});
    Pass(500ms);
    EXPECT_EQ(clientHand.Count(), 5);
    EXPECT_EQ(center->Count(), tableBefore);
    EXPECT_EQ(client->Game()->get(u"c__").Get(u"move").GetValue().AsInt64(), 0) << "rolled back";
  }
  if (TCard* card = FittingCard(clientHand, *Top(*client), true)) {
    TCardsExItem* item = CardItem(*client, *card);
    ASSERT_NE(item, nullptr);
    // The serving window's box about the refused step took the keyboard, as a window's box does
    // (both windows live in this one process here): the user comes back to his own window.
    client->Form()->Show();
    item->setFocus();
    Keys(*client).Press(KeyEnter);
    Pass(500ms);
    EXPECT_EQ(clientHand.Count(), 4) << ScriptError(*client) << " / " << ScriptError(*server);
    EXPECT_EQ(center->Count(), tableBefore + 1);
  } else {
    Keys(*client).Press('D');
    Pass(500ms);
    EXPECT_EQ(clientHand.Count(), 6) << "the client drew";
  }
  EXPECT_EQ(Faces(clientHand).find('?'), std::string::npos) << "a drawn card shows its face";
}

// A card drawn goes face up into its drawer's hand, for the drawer alone: a deal in which neither
// window's user has a card that fits (one deal, the same in every run). The serving window's
// user draws: that window reads the new card's face, the test client's reads six cards face down;
// the test client draws in its turn: its window reads the face of the card it drew.
constexpr uint32_t SeedOfTwoDraws = 2;

TEST_F(RoomPackages, ACardDrawnShowsItsFaceToItsDrawerOnly) {
  ProcessRandom().Seed(SeedOfTwoDraws);
  StartClient();
  TGameRoomInterf* server = OpenGame(u"match");
  ASSERT_NE(server, nullptr) << LogText();
  auto* client = Connect<TGameRoomInterf>(*server);
  ASSERT_NE(client, nullptr) << ScriptError(*server);
  Keys(*server).Press(KeyEnter);
  Pass(2500ms);
  ASSERT_TRUE(client->Game()->isStarted()) << ScriptError(*server) << ScriptError(*client);
  const int serverSeat = server->Game()->myPlayer()->realIndex();
  const int clientSeat = client->Game()->myPlayer()->realIndex();

  TCardsExDataItem& serverHand = *Hand(*server, serverSeat);
  ASSERT_EQ(FittingCard(serverHand, *Top(*server), true), nullptr) << "no card of the deal fits";
  Keys(*server).Press('D');
  Pass(500ms);
  ASSERT_EQ(serverHand.Count(), 6) << ScriptError(*server);
  EXPECT_EQ(Faces(serverHand).find('?'), std::string::npos) << Faces(serverHand);
  EXPECT_EQ(Faces(*Hand(*client, serverSeat)), "? ? ? ? ? ? ");

  Pass(3500ms);
  ASSERT_EQ(client->Game()->get(u"c__").Get(u"activeplayer").GetValue().AsInt64(), clientSeat + 1)
      << "the bot moved; the client's turn";
  TCardsExDataItem& clientHand = *Hand(*client, clientSeat);
  ASSERT_EQ(FittingCard(clientHand, *Top(*client), true), nullptr) << "no card of the deal fits";
  Keys(*client).Press('D');
  Pass(500ms);
  ASSERT_EQ(clientHand.Count(), 6) << ScriptError(*client);
  EXPECT_EQ(Faces(clientHand).find('?'), std::string::npos) << Faces(clientHand);
  EXPECT_EQ(ScriptError(*client), "");
}


// --- Dice ----------------------------------------------------------------------------------------

// The dice game against a bot: R asks for a roll, the serving side rolls both dice and adds their
// points to the roller's; a roll asked for out of turn is refused and changes nothing.
TEST_F(RoomPackages, TheDiceAreRolledByTheServingSideForThePlayerWhoseTurnItIs) {
  StartClient();
  TGameRoomInterf* window = OpenGame(u"thirty");
  ASSERT_NE(window, nullptr) << LogText();
  ASSERT_NE(window->Candidates(), nullptr) << LogText();
  Keys(*window).Press(KeyEnter);
  Pass(2500ms);
  ASSERT_TRUE(window->Game()->isStarted()) << ScriptError(*window);
  TGameRoomConfig& game = *window->Game();
  auto* cup = dynamic_cast<TDiceExDataItem*>(game.get(u"c__").Get(u"cup").Obj());
  ASSERT_NE(cup, nullptr) << ScriptError(*window);
  ASSERT_EQ(cup->Count(), 2);
  const auto points = [&](int seat) {
    return game.PlayerByRealIndex(seat)->PublicSection()->Get(u"points").GetValue().AsInt64();
  };
  const auto faces = [&] { return cup->get(0)->value() + cup->get(1)->value(); };
  Keys(*window).Press('R');
  Pass(500ms);
  ASSERT_EQ(ScriptError(*window), "");
  EXPECT_GE(faces(), 2);
  EXPECT_LE(faces(), 12);
  EXPECT_EQ(points(0), faces());
  EXPECT_EQ(game.Status(), faces());
  EXPECT_EQ(points(1), 0);
  // The bot's turn: my roll is refused aloud, and nothing is asked of the serving side.
  Said();
  Keys(*window).Press('R');
  Pass(500ms);
  EXPECT_EQ(ScriptError(*window), "");
  const std::vector<std::string> refused = Said();
  EXPECT_NE(std::find(refused.begin(), refused.end(), "It is not your turn"), refused.end())
      << ::testing::PrintToString(refused);
  EXPECT_EQ(points(1), 0);
  const int64_t mine = points(0);
  Pass(3500ms);
  EXPECT_EQ(points(0), mine);
  EXPECT_EQ(points(1), faces()) << "the bot rolled";
  // The game runs on to thirty.
  for (int turn = 0; turn < 30 && !game.isOver(); ++turn) {
    Keys(*window).Press('R');
    Pass(3500ms);
  }
  ASSERT_TRUE(game.isOver());
  EXPECT_TRUE(points(0) >= 30 || points(1) >= 30);
  EXPECT_TRUE(points(0) < 30 || points(1) < 30) << "the game ends at the first to thirty";
  // The end names the winner with the points, and the other player's points.
  const bool iWon = points(0) >= 30;
  const auto name = [&](int seat) {
    return common::Utf16ToUtf8(game.PlayerByRealIndex(seat)->Name());
  };
  const std::string winner = iWon ? "You win" : name(1) + " wins";
  const int loser = iWon ? 1 : 0;
  // The user hears his own points as his, not under his window's name for him.
  const std::string loserName = iWon ? name(loser) : "You";
  const std::string told = common::Utf16ToUtf8(window->GetstatusBar());
  EXPECT_NE(told.find(winner + " with " + std::to_string(points(1 - loser)) + " points. " +
                      loserName + ": " + std::to_string(points(loser)) + " points."),
            std::string::npos)
      << told;
  EXPECT_NE(told.find("Game over!"), std::string::npos) << told;
  // The points key tells one player a press, the winner among them.
  Said();
  std::vector<std::string> heard;
  for (int press = 0; press < 2; ++press) {
    Keys(*window).Press('1', ScCtrl);
    Pass(100ms);
    for (const std::string& text : Said())
      heard.push_back(text);
  }
  std::string all;
  for (const std::string& text : heard)
    all += text + "|";
  EXPECT_NE(all.find(name(0) + " " + std::to_string(points(0))), std::string::npos) << all;
  EXPECT_NE(all.find(name(1) + " " + std::to_string(points(1))), std::string::npos) << all;
}

// A participant of the dice game reaches the dice with Tab as every other control, rolls there
// with R on the turns that are the player's, and leaves them with Tab and Shift+Tab for the
// chat, during the game and after it: the dice are one stop of the window's Tab order, never a
// trap (Tab used to come back to the dice for good). The context-menu key there opens a menu.
TEST_F(RoomPackages, TheDicePlayerTabsInAndOutOfTheDiceAndRollsThereWithR) {
  StartClient();
  TGameRoomInterf* server = OpenGame(u"thirty");
  ASSERT_NE(server, nullptr) << LogText();
  auto* window = Connect<TGameRoomInterf>(*server);
  ASSERT_NE(window, nullptr) << ScriptError(*server);
  Keys(*server).Press(KeyEnter);
  Pass(2500ms);
  ASSERT_TRUE(window->Game()->isStarted()) << ScriptError(*window);
  const auto tab = [&](bool backwards) {
    Keys(*window).Tab(backwards);
    Drain();
    return FocusName(*window);
  };
  const auto tabTo = [&](const std::string& name) {
    for (int step = 0; step < 8; ++step)
      if (tab(false) == name)
        return true;
    return false;
  };
  // The window's order: the chat's edit, its button and its history, then the dice, whose die
  // says which group it is in as the focus enters.
  ASSERT_TRUE(tabTo("Dice: one 1 of 2")) << FocusName(*window);
  const auto walkOut = [&] {
    EXPECT_EQ(tab(false), "Message");
    EXPECT_EQ(tab(true), "Dice: one 1 of 2") << "Shift+Tab from the edit comes back to the dice";
    EXPECT_EQ(tab(true), "Chat history");
    EXPECT_EQ(tab(false), "Dice: one 1 of 2");
  };
  walkOut();
  // The context-menu key and Shift+F10 on a die open what a right click would: the dice have no
  // menu of their own, so the room window's menu, as a pop-up.
  for (const int modifiers : {0, static_cast<int>(ScShift)}) {
    platform::ui::PopupMenu& shown = TControl::WindowContextMenu();
    const int before = shown.PopupCount;
    Keys(*window).Press(modifiers == 0 ? 0x5D : 0x79, modifiers);
    Drain();
    EXPECT_EQ(shown.PopupCount, before + 1);
    EXPECT_EQ(platform::ui::MenuSignature(shown),
              platform::ui::MenuSignature(window->Form()->MainMenu()));
  }
  TDiceExPanel* dice = FindControl<TDiceExPanel>(*window, u"dice");
  ASSERT_NE(dice, nullptr);
  const auto inDice = [&] {
    const platform::ui::Control* focused = window->Form()->FocusedControl();
    return focused != nullptr && focused->Parent() == dice->Obj();
  };
  TGameRoomConfig& game = *window->Game();
  Said();
  // The serving window's player, the bot, then this player: R on the dice rolls on my turn.
  bool rolled = false;
  for (int round = 0; round < 30 && !game.isOver(); ++round) {
    Keys(*server).Press('R');
    Pass(3500ms);
    if (game.isOver())
      break;
    ASSERT_TRUE(inDice()) << FocusName(*window);
    Said();
    Keys(*window).Press('R');
    Pass(500ms);
    const std::vector<std::string> said = Said();
    if (!game.isOver()) {
      EXPECT_TRUE(std::any_of(said.begin(), said.end(),
                              [](const std::string& text) { return text.starts_with("You rolled"); }))
          << "round " << round << ": " << ScriptError(*window);
    }
    rolled = true;
    Pass(3000ms);
  }
  ASSERT_TRUE(rolled);
  ASSERT_TRUE(game.isOver());
  // Over, the dice still let the player go on to the chat.
  ASSERT_TRUE(inDice()) << FocusName(*window);
  EXPECT_EQ(tab(false), "Message");
  Keys(*window).Press('H', ScShift);
  Keys(*window).Press('I');
  Drain();
  EXPECT_EQ(window->Form()->FocusedControl()->Text(), "Hi") << "the edit types what R would not";
}

// The card game played to its end against a bot (one deal, the same in every run): whoever lays
// the last card of the hand wins, and the end names the winner and the cards the other holds.
constexpr uint32_t SeedOfAWholeGame = 3;

TEST_F(RoomPackages, TheCardGameEndsNamingItsWinner) {
  ProcessRandom().Seed(SeedOfAWholeGame);
  StartClient();
  TGameRoomInterf* window = OpenGame(u"match");
  ASSERT_NE(window, nullptr) << LogText();
  Keys(*window).Press(KeyEnter);
  Pass(2500ms);
  TGameRoomConfig& game = *window->Game();
  ASSERT_TRUE(game.isStarted()) << ScriptError(*window);
  const int mine = game.myPlayer()->realIndex();
  for (int turn = 0; turn < 200 && !game.isOver(); ++turn) {
    if (game.get(u"c__").Get(u"activeplayer").GetValue().AsInt64() == mine + 1) {
      TCardsExDataItem& hand = *Hand(*window, mine);
      if (TCard* fit = FittingCard(hand, *Top(*window), true))
        hand.onClick.Call({ObjectToVar(fit)});
      else
        Keys(*window).Press('D');
    }
    Pass(3500ms);
  }
  ASSERT_TRUE(game.isOver()) << ScriptError(*window);
  // The winner as the window names it, then the cards the other player holds.
  const int other = 1 - mine;
  const bool iWon = Hand(*window, mine)->Count() == 0;
  const int loser = iWon ? other : mine;
  const std::string winner =
      iWon ? "You win" : common::Utf16ToUtf8(game.PlayerByRealIndex(other)->Name()) + " wins";
  // A loser hears his own hand as his, not under the name his window gives him.
  const std::string holder =
      loser == mine ? "You" : common::Utf16ToUtf8(game.PlayerByRealIndex(loser)->Name());
  const std::string told = common::Utf16ToUtf8(window->GetstatusBar());
  EXPECT_NE(told.find(winner + ": no card left. " + holder + ", cards in hand: " +
                      std::to_string(Hand(*window, loser)->Count()) + "."),
            std::string::npos)
      << told;
}

} // namespace
} // namespace qev::client::testing
