// The room window's script classes and a signed-in user, for the window's tests and benchmark
// over the shell's test fixture.
#pragma once

#include "client/rooms/Ctrl.customroom.h"
#include "client/rooms/Interf.customroom.h"
#include "client/rooms/Room.custom.h"
#include "client/rooms/customroom.h"
#include "client/services/config_manager.script.h"
#include "client/services/userinfo.h"
#include "tests/client/shell/interf_fixture.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qev::client::testing {

// Once per process: the settings and user classes, the room's data, control and window.
inline void RegisterRoomWindowScripts() {
  static const bool registered = [] {
    RegisterGuiTestScripts();
    THtScriptParser& engine = GetScriptGlobal();
    if (HostClassOf(engine, typeid(TConfigManager)) == nullptr)
      RegisterConfigScriptClasses(engine);
    if (HostClassOf(engine, typeid(TUser)) == nullptr)
      RegisterUserScript(engine);
    RegisterCustomRoomConfigScript(engine);
    RegisterCustomRoomCtrlScript(engine);
    RegisterCustomRoomInterfScript(engine);
    return true;
  }();
  (void)registered;
}

// The session signed in, and the signed-in user (whom each room window copies) of that id.
inline void SignInForRooms(TFakeSession& session, uint32_t userId) {
  session.SignedIn("79001112233");
  Library().LastLogin = u"79001112233";
  if (Globals().Me == nullptr)
    Globals().Me = std::make_unique<TUser>(true);
  Globals().Me->SetID(userId);
  Globals().Me->SetName(u"me");
}

// A room package as the service sends it for an offline room: its texts, then the room's title
// and description after the "offline" line.
inline std::string OfflinePackage(const std::vector<std::pair<std::string, std::string>>& texts) {
  std::string package = "[INTERF_BEGIN]";
  for (const auto& [name, text] : texts)
    package += "\r\n" + name + "=1\r\n" + text;
  return package + "\r\n[INTERF_END]\r\noffline\r\nCards\r\nFor two";
}

// A room program with one parameter of its own.
inline const std::vector<std::pair<std::string, std::string>> ScoreProgram = {
    {"config.custom.pas", "self.addglobalparam('score', cpInt, 0);"},
    {"interface.pas", "note('run');"},
};

// Room windows over the scripted session, as a signed-in user 1.
class RoomWindowTest : public InterfTest {
protected:
  RoomWindowTest() {
    RegisterRoomWindowScripts();
    SignInForRooms(*session, 1);
  }
  ~RoomWindowTest() override {
    form.reset();
    DoneGlobals();
  }
  TCustomRoomInterf& Open(const std::u16string& name, uint32_t id,
                          TControlRequestMode mode = crmInternet) {
    forms.push_back(std::make_unique<TCustomRoomForm>());
    return *new TCustomRoomInterf(mode, name, *forms.back(), nullptr, id, {}, -1, nullptr);
  }
  // An offline room from the package `package`, started and its settings panel done.
  TCustomRoomInterf& StartOffline(const std::string& package) {
    session->Answer("get", package);
    TCustomRoomInterf& room = Open(u"cards", 0, crmOffline);
    Drain();
    room.PanelDone();
    Drain();
    return room;
  }
  std::vector<std::unique_ptr<TCustomRoomForm>> forms;
};

} // namespace qev::client::testing
