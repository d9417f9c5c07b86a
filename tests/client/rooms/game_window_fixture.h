// Game room windows over the scripted session, as a signed-in user 1: an offline game of the
// small turn game package (tests/client/rooms/packages/rgam/race: two to four players add one or
// two to a count, whoever reaches ten wins) that the window serves itself, on the virtual clock.
#pragma once

#include "client/cross_controls/CC.listview.h"
#include "client/rooms/Ctrl.gameroom.h"
#include "client/rooms/Interf.gameroom.h"
#include "client/rooms/Room.game.h"
#include "client/rooms/gameroom.h"
#include "client/shell/glob.h"
#include "common/utf.h"
#include "tests/client/rooms/chat_room_fixture.h"
#include "tests/client/rooms/game_room_fixture.h"
#include "tests/client/rooms/room_window_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qev::client::testing {

inline void RegisterGameWindowScripts() {
  static const bool registered = [] {
    // The game room's data and control may have been registered by other tests' fixtures.
    RegisterGameRoomScripts();
    THtScriptParser& engine = GetScriptGlobal();
    if (HostClassOf(engine, typeid(TGameRoomCtrl)) == nullptr)
      RegisterGameRoomCtrlScript(engine);
    RegisterGameRoomInterfScript(engine);
    return true;
  }();
  (void)registered;
}

inline std::filesystem::path RacePackageFolder() {
  const char* root = std::getenv("QEV_SOURCE_DIR");
  return (root ? std::filesystem::path(root) / "tests/client/rooms/packages"
               : std::filesystem::path("packages")) /
         "rgam/race";
}

// The package's texts as the service sends them: the source folder's files by name (those of
// "inc" with that prefix) and the language file as "lng".
inline std::vector<std::pair<std::string, std::string>> RaceTexts() {
  std::vector<std::pair<std::string, std::string>> texts;
  const auto read = [](const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  const std::filesystem::path source = RacePackageFolder() / "source";
  for (const auto& [folder, prefix] :
       {std::pair{source, std::string()}, std::pair{source / "inc", std::string("inc/")}})
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      if (entry.is_regular_file())
        texts.emplace_back(prefix + entry.path().filename().string(), read(entry.path()));
  texts.emplace_back("lng", read(RacePackageFolder() / "language" / "en.lng"));
  std::sort(texts.begin(), texts.end());
  return texts;
}

// The package as an offline room's "get" reply: every text with its number of lines.
inline std::string
RaceOfflinePackage(const std::vector<std::pair<std::string, std::string>>& texts = RaceTexts()) {
  std::string package = "[INTERF_BEGIN]";
  for (const auto& [name, text] : texts) {
    std::string body = text;
    while (!body.empty() && (body.back() == '\n' || body.back() == '\r'))
      body.pop_back();
    std::string lines;
    int count = 0;
    size_t at = 0;
    while (at <= body.size()) {
      const size_t end = body.find('\n', at);
      std::string line = body.substr(at, end == std::string::npos ? std::string::npos : end - at);
      if (!line.empty() && line.back() == '\r')
        line.pop_back();
      lines += "\r\n" + line;
      ++count;
      if (end == std::string::npos)
        break;
      at = end + 1;
    }
    package += "\r\n" + name + "=" + std::to_string(count) + lines;
  }
  return package + "\r\n[INTERF_END]\r\noffline\r\nThe race\r\nTo ten";
}

class GameWindowTest : public RoomWindowTest {
protected:
  GameWindowTest() {
    RegisterGameWindowScripts();
    // The signed-in user as new: another test's user may have been left invisible or renamed.
    Globals().Me = std::make_unique<TUser>(true);
    SignInForRooms(*session, 1);
  }
  ~GameWindowTest() override {
    // The windows go while their forms are there.
    for (TGameRoomInterf* window : windows)
      window->Close(true);
    Drain();
  }
  // An offline game window of the race, its entry answered and its settings panel done.
  TGameRoomInterf& OpenOffline(const std::string& package = RaceOfflinePackage()) {
    session->Answer("get", package);
    gameForms.push_back(std::make_unique<TGameRoomForm>());
    auto* window = new TGameRoomInterf(crmOffline, u"race", *gameForms.back(), nullptr, 0, nullptr);
    windows.push_back(window);
    Drain();
    window->PanelDone();
    Drain();
    return *window;
  }
  // Moves virtual time on by `span`, running what falls due.
  void Pass(std::chrono::milliseconds span) {
    for (auto step = std::chrono::milliseconds(0); step < span;
         step += std::chrono::milliseconds(10)) {
      sim.Clock().Advance(std::chrono::milliseconds(10));
      ui.ProcessMessages();
    }
    Drain();
  }
  static int Role(TGameRoomInterf& window, TUser& user) { return window.Role(user); }
  // The candidate list's rows as the user reads them, each with its mark ("Bot1 [x]").
  static std::vector<std::string> Rows(TGameRoomInterf& window) {
    std::vector<std::string> rows;
    TListView* list = window.Candidates();
    for (int row = 0; list != nullptr && row < list->Count(); ++row)
      rows.push_back(U8(list->items(row)) + (list->selected(row) ? " [x]" : " [ ]"));
    return rows;
  }
  static std::string U8(const std::u16string& text) { return common::Utf16ToUtf8(text); }

  std::vector<std::unique_ptr<TGameRoomForm>> gameForms;
  std::vector<TGameRoomInterf*> windows;
};

} // namespace qev::client::testing
