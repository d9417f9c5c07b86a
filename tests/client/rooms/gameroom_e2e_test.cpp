// Offline games of the race (tests/client/rooms/packages/rgam/race) against a bot, end to end in
// one process and in virtual time, as a user hears them: the main window opens the game, the
// keys are pressed on the game window's form, and the transcript holds what the screen reader
// (the stand-in Tolk library that records what it is given) says and the sounds the client
// plays. The race: each player in turn adds 1 or 2 (the keys of those numbers) to a count, and
// whoever reaches 10 wins; the bot leaves its opponent a count one short of a multiple of three.
// A development room of the race, its serving window and a test client, is heard the same way.
#include "client/cross_controls/CC.listview.h"
#include "client/rooms/Interf.gameroom.h"
#include "client/rooms/Room.game.h"
#include "client/rooms/gameroom.h"
#include "client/shell/Interf.main.h"
#include "client/shell/glob.h"
#include "common/utf.h"
#include "platform/ui/driver.h"
#include "platform/ui/shortcuts.h"
#include "tests/client/cross_controls/speech/speech_fixture.h"
#include "tests/client/rooms/dev_package_fixture.h"
#include "tests/client/rooms/game_window_fixture.h"
#include "tests/client/rooms/speaking_client_fixture.h"
#include "tests/client/rooms/transcript_record.h"
#include "tests/client/shell/main_interf_fixture.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

namespace qev::client::testing {
namespace {

using namespace std::chrono_literals;
using platform::ui::ScAlt;
using platform::ui::ScCtrl;
using platform::ui::ScShift;

constexpr int KeyEnter = 0x0D, KeyEsc = 0x1B, KeySpace = 0x20, KeyF2 = 0x71;

class GameRoomEndToEnd : public SpeakingClientTest {
protected:
  GameRoomEndToEnd() { RegisterGameWindowScripts(); }
  ~GameRoomEndToEnd() override {
    if (fWindow != nullptr && IsOpen(fWindow))
      fWindow->Close(true);
  }

  // The game window as the main window opens it: the race against bots, its package served by
  // the scripted session.
  void OpenRace() {
    session->Answer("get", RaceOfflinePackage());
    fWindow = dynamic_cast<TGameRoomInterf*>(Main().startGameRoom(u"race", ROOM_OFFLINE));
    Drain();
  }

  void Press(int key, int modifiers = 0) {
    ASSERT_NE(fWindow, nullptr);
    platform::ui::TestDriver(*fWindow->Form()).Press(key, modifiers);
  }

  // One step of the user, then `span` of virtual time: "> step", then what was said and played.
  void Step(const std::string& what, const std::function<void()>& act,
            std::chrono::milliseconds span = 500ms) {
    act();
    Pass(span);
    fTranscript += "> " + what + "\n";
    for (const std::string& text : Said())
      fTranscript += "  says: " + text + "\n";
    if (const std::string played = Sounds(); !played.empty())
      fTranscript += "  plays: " + played + "\n";
  }
  // A move of mine and, 3 seconds on, the bot's answer.
  void Move(int amount) {
    Step(
        std::to_string(amount) + ", then the bot's turn", [&] { Press('0' + amount); }, 3500ms);
  }

  int64_t Count() const { return fWindow->Game()->get(u"c__").Get(u"count").GetValue().AsInt64(); }

  TGameRoomInterf* fWindow = nullptr;
  std::string fTranscript;
};

// A whole game: the candidate screen and the start, moves against the bot, the information keys
// on the players, and the win with its sound and status; then a second game that ends in a draw
// offered with Shift+Esc.
TEST_F(GameRoomEndToEnd, AWonGameAndADrawAsTheUserHearsThem) {
  StartClient();
  Step("the main window opens the game race offline", [&] { OpenRace(); });
  ASSERT_NE(fWindow, nullptr);
  Step("enter (the settings are done)", [&] { Press(KeyEnter); });
  ASSERT_NE(fWindow->Candidates(), nullptr);
  Step("f2", [&] { Press(KeyF2); });
  Step(
      "enter (start)", [&] { Press(KeyEnter); }, 2500ms);
  ASSERT_TRUE(fWindow->Game()->isStarted());
  Move(1);
  EXPECT_EQ(Count(), 3);
  Step("ctrl+1", [&] { Press('1', ScCtrl); });
  Step("ctrl+1", [&] { Press('1', ScCtrl); });
  Step("shift+ctrl+1", [&] { Press('1', ScCtrl | ScShift); });
  Move(1);
  Move(1);
  Step("1", [&] { Press('1'); });
  EXPECT_TRUE(fWindow->Game()->isOver());
  // The action button has the focus; the stand-in window system clicks a focused button with
  // the space bar only.
  Step("space (play again)", [&] { Press(KeySpace); });
  ASSERT_NE(fWindow->Candidates(), nullptr) << fTranscript;
  Step(
      "enter (start)", [&] { Press(KeyEnter); }, 2500ms);
  Move(2);
  Step(
      "shift+esc (a draw)", [&] { Press(KeyEsc, ScShift); }, 1000ms);
  EXPECT_TRUE(fWindow->Game()->isOver());
  // The settings panel and the candidate screen are made while the window is silent: F2 reads
  // the screen. Each status says what changed; a player's information key first names the player
  // it rests on, the next one moves on.
  EXPECT_EQ(fTranscript, R"(> the main window opens the game race offline
> enter (the settings are done)
> f2
  says: Select the players to invite. The game needs from 2 to 4 players
> enter (start)
  says: The count is 0
  plays: games/start.ogg
> 1, then the bot's turn
  says: The count is 1
  says: The count is 3
> ctrl+1
  says: you 1
> ctrl+1
  says: Max 1
> shift+ctrl+1
  says: you 1
> 1, then the bot's turn
  says: The count is 4
  says: The count is 6
> 1, then the bot's turn
  says: The count is 7
  says: The count is 9
> 1
  says: The count is 10 Game over!
  plays: games/win.ogg
> space (play again)
  says: Select the players to invite. The game needs from 2 to 4 players
> enter (start)
  says: The count is 0
  plays: games/start.ogg
> 2, then the bot's turn
  says: The count is 2
  says: The count is 4
> shift+esc (a draw)
  says: Game over, it is a draw
  plays: games/draw.ogg games/over.ogg
)");
}

// A game closed with Esc halfway, kept by its save, reopened from the main window and won.
TEST_F(GameRoomEndToEnd, AGameClosedAndReopenedFromItsSaveIsFinished) {
  StartClient();
  Step("the main window opens the game race offline", [&] { OpenRace(); });
  ASSERT_NE(fWindow, nullptr);
  Step("enter (the settings are done)", [&] { Press(KeyEnter); });
  Step(
      "enter (start)", [&] { Press(KeyEnter); }, 2500ms);
  Move(1);
  const std::filesystem::path save = fWindow->GetOfflineFileName(false);
  Step("esc", [&] { Press(KeyEsc); });
  EXPECT_FALSE(IsOpen(fWindow));
  EXPECT_TRUE(std::filesystem::exists(save));
  fWindow = nullptr;
  Step(
      "the main window opens the game race offline", [&] { OpenRace(); }, 2500ms);
  ASSERT_NE(fWindow, nullptr);
  ASSERT_TRUE(fWindow->Game()->isStarted());
  EXPECT_EQ(Count(), 3);
  Move(1);
  Move(1);
  Step("1", [&] { Press('1'); });
  EXPECT_TRUE(fWindow->Game()->isOver());
  // The reopened window resumes at the saved count, my seat's role spoken again.
  EXPECT_EQ(fTranscript, R"(> the main window opens the game race offline
> enter (the settings are done)
> enter (start)
  says: The count is 0
  plays: games/start.ogg
> 1, then the bot's turn
  says: The count is 1
  says: The count is 3
> esc
> the main window opens the game race offline
  says: You are a player
  says: The count is 3
  plays: player.ogg
> 1, then the bot's turn
  says: The count is 4
  says: The count is 6
> 1, then the bot's turn
  says: The count is 7
  says: The count is 9
> 1
  says: The count is 10 Game over!
  plays: games/win.ogg
)");
}

// A development room of the race: its serving window (user 1) and a test client connected from
// its development menu (Alt+Shift+Ctrl+C) play each other. The client's opponent sleeps through
// his turns: the client is offered to hurry him, then to defeat him. The user's setting keeps the
// chat off as the windows enter: the client's Ctrl+Tab switches to the chat, the second press
// turning the chat on.
TEST_F(GameRoomEndToEnd, ADevelopmentRoomsSleeperIsHurriedThenDefeatedAndTheChatSwitched) {
  // Every development window is another local user, numbered across the process: the serving
  // window's user is the next number, whatever ran before in this process.
  const std::string sleeper = "user" + std::to_string(TCustomRoomInterf::RoomWindowCounter() + 1);
  StartClient();
  TConfigParam* chatByDefault = FindAppParam(u"games", u"default_chat_enabled");
  ASSERT_NE(chatByDefault, nullptr);
  chatByDefault->SetValue(Variant(false));
  struct TChatByDefaultAgain {
    TConfigParam* param;
    ~TChatByDefaultAgain() { param->SetValue(Variant(true)); }
  } again{chatByDefault};
  CopyFixturePackage(u"rgam", u"race");
  TGameRoomInterf* server = nullptr;
  TGameRoomInterf* client = nullptr;
  Step("the main window opens the room @race", [&] {
    server = dynamic_cast<TGameRoomInterf*>(Main().startGameRoom(u"@race", 0));
    Drain();
  });
  ASSERT_NE(server, nullptr);
  fWindow = server;
  Step("server: enter (the settings are done)", [&] { Press(KeyEnter); });
  Step("server: alt+shift+ctrl+c", [&] {
    const size_t before = OpenInterfaces().size();
    Press('C', ScAlt | ScShift | ScCtrl);
    Drain();
    if (OpenInterfaces().size() > before)
      client = dynamic_cast<TGameRoomInterf*>(OpenInterfaces().front());
  });
  ASSERT_NE(client, nullptr);
  // The package's bot filled the room's smallest count before the client came.
  ASSERT_NE(server->Candidates(), nullptr);
  EXPECT_EQ(server->Candidates()->Count(), 3);
  Step(
      "server: enter (start)", [&] { Press(KeyEnter); }, 2500ms);
  ASSERT_TRUE(client->Game()->isStarted());
  // The serving window's user moves first and never does: the race gives 30 s a turn.
  fWindow = client;
  const auto clickAction = [&] {
    platform::ui::TestDriver(*client->Form()).ClickOn(client->GameForm()->statusButton());
  };
  for (int rush = 0; rush < 5; ++rush) {
    Step(
        "40 s later", [] {}, 40000ms);
    Step("client: clicks " + common::Utf16ToUtf8(client->ActionText()), clickAction, 1000ms);
  }
  EXPECT_TRUE(client->Game()->isOver());
  Step("client: ctrl+tab", [&] { Press('\t', ScCtrl); });
  Step("client: ctrl+tab", [&] { Press('\t', ScCtrl); });
  fWindow = nullptr;
  client->Close(true);
  server->Close(true);
  Drain();
  // Both windows play on the client's one main audio. The language's time-out and defeat texts
  // carry no place for the sleeper's name. The start tells the game's status, not the bare name of
  // the view that comes with it.
  std::string expected = R"(> the main window opens the room @race
> server: enter (the settings are done)
  plays: friend_wait.ogg
> server: alt+shift+ctrl+c
  plays: user_connected.ogg
> server: enter (start)
  says: The count is 0
  plays: games/start.ogg
> 40 s later
  says: {sleeper} ran out of time
  plays: games/timeout.ogg
> client: clicks Hurry
  says: The count is 0
  plays: games/wake.ogg
> 40 s later
  says: {sleeper} ran out of time again
  plays: games/timeout.ogg
> client: clicks Hurry
  says: The count is 0
  plays: games/wake.ogg
> 40 s later
  says: {sleeper} ran out of time again
  plays: games/timeout.ogg
> client: clicks Hurry
  says: The count is 0
  plays: games/wake.ogg
> 40 s later
  says: {sleeper} ran out of time again
  plays: games/timeout.ogg
> client: clicks Hurry
  says: The count is 0
  plays: games/wake.ogg
> 40 s later
  says: {sleeper} ran out of time anyway
  plays: games/timeout.ogg
> client: clicks Defeat
  says: The count is 0
  says: {sleeper} is defeated! You win! Game over!
  plays: games/giveup.ogg games/loss.ogg games/wake.ogg games/win.ogg
> client: ctrl+tab
  says: Click again to turn the chat on
> client: ctrl+tab
  says: Chat
  says: you turn the chat on…
  plays: chat_on.ogg
)";
  for (std::size_t at = expected.find("{sleeper}"); at != std::string::npos;
       at = expected.find("{sleeper}", at))
    expected.replace(at, std::string_view("{sleeper}").size(), sleeper);
  EXPECT_EQ(fTranscript, expected);
}

} // namespace
} // namespace qev::client::testing
