// A game against the computer started from the package cache with no service, after the user
// played the same game online: the online window's copy of the package (without the serving
// side's texts) must not become the one the offline game runs. The windows are opened by the
// main window, as its menu opens them.
#include "client/cross_controls/CC.button.h"
#include "client/rooms/Interf.gameroom.h"
#include "client/rooms/gameroom.h"
#include "client/shell/Interf.gui.packages.h"
#include "platform/ui/driver.h"
#include "tests/client/rooms/game_window_fixture.h"
#include "tests/client/rooms/room_service_double.h"
#include "tests/client/shell/main_interf_fixture.h"

#include <gtest/gtest.h>
#include <optional>

namespace qev::client::testing {
namespace {

// The race as the service sends it to a participant of an online room: without the texts only
// the serving side runs, and without the offline lines.
std::string ParticipantPackage() {
  std::vector<std::pair<std::string, std::string>> texts = RaceTexts();
  std::erase_if(texts,
                [](const auto& text) { return IsServingText(common::Utf8ToUtf16(text.first)); });
  std::string package = RaceOfflinePackage(texts);
  package.erase(package.find("[INTERF_END]") + 12);
  return package + "\r\n";
}

class OfflineGameFromCacheTest : public MainInterfTest {
protected:
  OfflineGameFromCacheTest() {
    RegisterRoomWindowScripts();
    RegisterGameWindowScripts();
    service.emplace(ui, 7, u"rgam");
    service->Package = ParticipantPackage();
  }
  ~OfflineGameFromCacheTest() override {
    session->Responder = nullptr;
    for (TShellInterface* open : std::vector<TShellInterface*>(OpenInterfaces()))
      if (auto* room = dynamic_cast<TGameRoomInterf*>(open))
        room->Close(true);
    Drain();
    service.reset();
    form.reset();
    DoneGlobals();
  }
  TMainInterf& SignedIn() {
    TMainInterf& main = Start();
    Drain();
    SignInForRooms(*session, 1);
    RegisterGameRoomConstructor();
    return main;
  }
  // The game room "table" against the computer, as the main window's menu opens it, its settings
  // done; nil when the window did not stay open.
  TGameRoomInterf* OpenOffline(TMainInterf& main) {
    auto* window = dynamic_cast<TGameRoomInterf*>(main.startGameRoom(u"table", ROOM_OFFLINE));
    Drain();
    if (!IsOpen(window))
      return nullptr;
    window->PanelDone();
    Drain();
    return window;
  }
  // The user's online game in the service's room "table": its entry served, its window left.
  void PlayOnline(TMainInterf& main) {
    session->Responder = [this](const TFakeSession::TRecordedRequest& request) {
      return service->Serve(request);
    };
    auto* window = dynamic_cast<TGameRoomInterf*>(main.startGameRoom(u"table", 7));
    ASSERT_NE(window, nullptr);
    service->Participants.push_back(std::make_unique<TServiceDouble::TParticipant>(*window));
    for (int i = 0; i < 5; ++i) {
      Drain();
      sim.Clock().Advance(std::chrono::milliseconds(PushFlushIntervalMs));
      ui.ProcessMessages();
    }
    Drain();
    ASSERT_EQ(window->roomState(), rsDone);
    ASSERT_FALSE(window->IsOfflineGame());
    window->Close(true);
    Drain();
    session->Responder = nullptr;
  }
  // The service goes out of reach.
  void NoService() { session->HoldState(rsOffline); }
  static bool IsOpen(const TShellInterface* interf) {
    if (interf == nullptr)
      return false;
    for (TShellInterface* open : OpenInterfaces())
      if (open == interf)
        return true;
    return false;
  }

  std::optional<TServiceDouble> service;
};

// The order the user met: the game against the computer once with the service (its package with
// the serving texts cached), the same game online (the participant's copy cached), then the game
// against the computer with no service. It starts from the serving copy: the start sets its
// status and whose turn it is.
TEST_F(OfflineGameFromCacheTest, TheOfflineGameStartsWithItsStatusAfterAnOnlineGame) {
  TMainInterf& main = SignedIn();
  session->Answer("get", RaceOfflinePackage());
  TGameRoomInterf* first = OpenOffline(main);
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(first->roomState(), rsDone);
  first->Close(true);
  Drain();
  PlayOnline(main);

  NoService();
  EXPECT_TRUE(main.cacheGameRoomExists(u"table"));
  TGameRoomInterf* window = OpenOffline(main);
  ASSERT_NE(window, nullptr);
  ASSERT_EQ(window->roomState(), rsDone);
  EXPECT_TRUE(window->HookFlags().StartExists);
  window->DoneSubtitle();
  window->BuildCandidates();
  ASSERT_NE(window->StartButton(), nullptr);
  platform::ui::TestDriver keys(*window->GameForm());
  window->StartButton()->setFocus();
  keys.Press('\r');
  Drain();
  ASSERT_TRUE(window->Game()->isStarted());
  EXPECT_EQ(common::Utf16ToUtf8(window->getGameStatusStr()), "The count is 0");
  // The user's turn: the active player is a seat's real index and one, 0 for nobody.
  const TPlayer* me = window->Game()->myPlayer();
  ASSERT_NE(me, nullptr);
  EXPECT_EQ(window->Game()->get(u"c__").Get(u"activeplayer").GetValue().AsInteger(),
            me->realIndex() + 1);
}

// Only the online game was played: no copy with the serving texts is cached. The menu's check
// finds none, and a game against the computer opened anyway with no service tells the user why
// it cannot open and closes.
TEST_F(OfflineGameFromCacheTest,
       WithOnlyTheParticipantsCopyCachedTheOfflineGameSaysWhyItCannotOpen) {
  TMainInterf& main = SignedIn();
  PlayOnline(main);

  NoService();
  EXPECT_FALSE(main.cacheGameRoomExists(u"table"));
  const size_t shown = sim.System().MessageBoxes().size();
  EXPECT_EQ(OpenOffline(main), nullptr);
  const auto boxes = sim.System().MessageBoxes();
  ASSERT_EQ(boxes.size(), shown + 1);
  EXPECT_EQ(boxes.back().text, "Cannot connect to the server");
}

} // namespace
} // namespace qev::client::testing
