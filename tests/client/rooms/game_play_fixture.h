// Game windows whose game the test sets up itself: an offline game window from a package the test
// writes, seats given to the signed-in user, other users and bots as the room data holds them,
// and a record of what the window says and plays.
#pragma once

#include "client/rooms/Interf.gameroom.h"
#include "client/rooms/Room.game.h"
#include "client/rooms/gameroom.h"
#include "common/utf.h"
#include "tests/client/rooms/game_window_fixture.h"

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qev::client::testing {

// A game window that notes what it announces (translated, with the lifetime) and the sounds it
// plays through the main window, and the script errors it reports.
class TNotingGameRoom : public TGameRoomInterf {
public:
  using TGameRoomInterf::TGameRoomInterf;
  struct TSaid {
    std::u16string Text;
    int32_t Lifetime;
  };
  void Announcement(const std::u16string& text, int32_t lifetime, bool interrupt) override {
    Said.push_back({Translate(text), lifetime});
    TGameRoomInterf::Announcement(text, lifetime, interrupt);
  }
  void PlaySound(std::u16string_view name) override {
    Sounds.push_back(common::Utf16ToUtf8(name));
    TGameRoomInterf::PlaySound(name);
  }
  using TGameRoomInterf::PlaySound;
  void ReportScriptError(const std::u16string& tag, const std::u16string& text) override {
    Errors.push_back(common::Utf16ToUtf8(tag + u": " + text));
  }
  // A chat panel as an online room makes it when it is done.
  void MakeChat() { MakeGameChatPanel(GameForm()->chatPanel()); }
  std::u16string LastSaid() const { return Said.empty() ? std::u16string() : Said.back().Text; }
  void Forget() {
    Said.clear();
    Sounds.clear();
    Errors.clear();
  }
  std::vector<TSaid> Said;
  std::vector<std::string> Sounds, Errors;
};

// The texts of a game package.
using TTexts = std::vector<std::pair<std::string, std::string>>;
// A game whose room counts.
inline const TTexts PlainGameTexts = {
    {"config.custom.pas", "self.addglobalparam('count', cpInt, 0);"}};

// One seat of a test game: a user id (0 for a bot), a name, hurries left and whether it plays.
struct TTestSeat {
  uint32_t Id;
  std::u16string Name;
  uint32_t Hurry = 5;
};

class GamePlayTest : public GameWindowTest {
protected:
  ~GamePlayTest() override {
    for (TNotingGameRoom* window : noting)
      if (IsOpen(window))
        window->Close(true);
    Drain();
  }

  // An offline game window from a package of these texts, done loading (the manager's screen).
  TNotingGameRoom& OpenNoting(const TTexts& texts) {
    session->Answer("get", OfflinePackage(texts));
    gameForms.push_back(std::make_unique<TGameRoomForm>());
    auto* window = new TNotingGameRoom(crmOffline, u"race", *gameForms.back(), nullptr, 0, nullptr);
    noting.push_back(window);
    Drain();
    if (window->roomState() == rsPrepare) {
      window->PanelDone();
      Drain();
    }
    return *window;
  }

  // Seats as the start writes them, every seat in play, and the game started with the first
  // seat to move.
  static void StartGame(TGameRoomInterf& window, const std::vector<TTestSeat>& seats) {
    TGameRoomConfig& game = *window.Game();
    {
      TChangeModeScope trusted(game, ChangeModeTrusted);
      const auto count = static_cast<int32_t>(seats.size());
      game.get(u"i__").Get(u"countplayers").SetValue(Variant(count));
      for (size_t i = 0; i < seats.size(); ++i) {
        TConfigSection& seat = game.get(u"p__" + common::Utf8ToUtf16(std::to_string(i)));
        seat.Get(u"index").SetValue(Variant(static_cast<int32_t>(i)));
        seat.Get(u"id").SetValue(Variant::OfInt(varLongWord, seats[i].Id));
        seat.Get(u"name").SetValue(Variant(seats[i].Name));
        seat.Get(u"hurry").SetValue(Variant(static_cast<int32_t>(seats[i].Hurry)));
      }
      game.get(u"c__").Get(u"countplayers").SetValue(Variant(count));
      game.get(u"c__").Get(u"activeplayer").SetValue(Variant(int32_t{1}));
      game.setStarted(true);
    }
    game.SetIsStartDone(true);
    game.resetChanged();
  }

  std::vector<TNotingGameRoom*> noting;
};

} // namespace qev::client::testing
