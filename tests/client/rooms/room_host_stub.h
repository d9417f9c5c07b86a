// A room window for the tests: it records what the room's data and control ask of it (queued
// window work, pushes with their addressees, script errors, the timer hook, steps applied to its
// own participant), decides which users have finished entering, and runs a UI thread in virtual
// time whose timers flush the pushes. The fixture serves a room in it as an offline window does.
#pragma once

#include "client/rooms/Ctrl.customroom.h"
#include "client/rooms/Room.custom.h"
#include "client/rooms/RoomHost.h"
#include "client/services/userinfo.h"
#include "common/utf.h"
#include "platform/ui/runtime.h"
#include "platform/win_sim.h"

#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace qev::client::testing {

inline std::string U8(const std::u16string& text) {
  return common::Utf16ToUtf8(text);
}

// The record text of a user with this id and name.
inline std::u16string UserRecord(uint32_t id, const std::u16string& name = u"user") {
  TUser user(false);
  user.SetID(id);
  user.SetName(name);
  return user.Serialize();
}

// A text with its user records (as `recordOf` writes them) written "<user N>" (N from 1 to 9)
// and line breaks "/", so that replies and pushes read in a table.
inline std::string Readable(std::string text,
                            const std::function<std::string(uint32_t)>& recordOf = {}) {
  for (uint32_t id = 1; id <= 9; ++id) {
    const std::string record = recordOf ? recordOf(id) : U8(UserRecord(id));
    const std::string name = "<user " + std::to_string(id) + ">";
    for (size_t at = text.find(record); at != std::string::npos; at = text.find(record, at))
      text.replace(at, record.size(), name);
  }
  for (char& c : text)
    if (c == '\r')
      c = '/';
  return text;
}

class TStubRoomHost : public TObject, public TRoomHost, public TUserRoom {
public:
  std::u16string ClassName() const override { return u"TStubRoomHost"; }

  // TRoomHost
  TUser* RoomUser() override { return Me.get(); }
  bool IsManager() override { return Manager; }
  TUserRoom* UserRoom() override { return this; }
  bool RestoredFromSave() override { return Restored; }
  TCustomRoomConfig* Room() override { return RoomConfig; }
  std::u16string Title() override { return u"Table|one"; }
  std::u16string Description() override { return u"For four"; }
  bool HasDevelopmentPackage() override { return Development; }
  std::u16string PackageTitle() override { return u"Package title"; }
  std::u16string PackageDescription() override { return u"Package description"; }
  bool TextExists(std::u16string_view name) override {
    for (const auto& text : Texts)
      if (text == name)
        return true;
    return false;
  }
  std::vector<std::u16string> TextNamesStartingWith(std::u16string_view prefix) override {
    std::vector<std::u16string> names;
    for (const auto& text : Texts)
      if (text.starts_with(prefix))
        names.push_back(text.substr(text.rfind(u'/') + 1));
    return names;
  }
  std::u16string InterfIDStr() override { return InterfID; }
  uint64_t InterfaceNumber() override { return 42; }
  bool HasMainInterface() override { return MainInterface; }
  bool UserPrivateExists() override { return PrivateHook; }
  uint32_t ConfigVersion() override { return 3; }
  void ReportScriptError(const std::u16string& tag, const std::u16string& text) override {
    Errors.push_back(U8(tag) + ": " + U8(text));
  }
  void timeOutEvent(THtScriptParser& sender, bool before) override {
    Calls.push_back(before ? "hook before" : "hook after");
    if (OnTimeOut)
      OnTimeOut(sender, before);
  }
  THtScriptParser* RoomScript() override { return Script; }
  void GameDataLoaded() override { Calls.push_back("game data loaded"); }
  void ResetGameDataStatus() override { Calls.push_back("game data status"); }
  void ClearGameData() override { Calls.push_back("game data cleared"); }
  std::u16string CommonConf() override { return ReceivedConf; }
  std::u16string PrivateConf() override { return ReceivedPrivate; }
  void roomSynchronize(uint64_t cid, const std::u16string& sender, const std::u16string& conf,
                       const std::u16string& priv, const std::u16string& extra, bool) override {
    Applied.push_back(std::to_string(cid) + "|" + U8(sender) + "|" + U8(conf) + "|" + U8(priv) +
                      "|" + U8(extra));
  }
  void QueueDone() override { Calls.push_back("queue Done"); }
  void QueuePrepare() override { Calls.push_back("queue Prepare"); }
  void QueueChangeManager() override { Calls.push_back("queue changeManager"); }
  void changeRoomMode() override { Calls.push_back("changeRoomMode"); }
  void Push(const std::u16string& line, const std::u16string& users,
            const std::u16string& sender) override {
    Pushes.push_back(U8(users) + " <- " + U8(line));
    LastSender = U8(sender);
  }
  void CommandExecute(const std::u16string& command) override {
    Calls.push_back("command " + U8(command));
  }
  platform::ui::UiRuntime* RoomUi() override { return &UiThread; }
  TShellSession* Session() override { return SessionLink; }
  std::string OpenedLogin() override { return Opened; }
  void Close(bool force) override { Calls.push_back(force ? "close forced" : "close"); }
  bool SendRequest(const std::u16string& request, const std::vector<std::u16string>& params,
                   TRoomReplyProc, bool) override {
    std::string line = "window request " + U8(request);
    for (const auto& p : params)
      line += " " + U8(p);
    Calls.push_back(line);
    return true;
  }
  TCustomRoomCtrl* ServingControl() override { return Serving; }

  // TUserRoom
  bool isUserDone(TUser& user) override { return !Entering.contains(user.ID()); }
  bool synchPrepare(int) override { return true; }
  void synchDone(bool) override {}
  void synchCancel(bool) override {}
  bool canTurn() override { return true; }

  void RunFor(int ms) { Sim.System().RunFor(std::chrono::milliseconds(ms)); }

  platform::ScopedSimWindowSystem Sim;
  platform::ui::UiRuntime UiThread{Sim.System()};
  std::unique_ptr<TUser> Me;
  bool Manager = false;
  bool Restored = false;
  bool Development = false;
  bool MainInterface = false;
  bool PrivateHook = false;
  std::u16string InterfID = u"rcus_table";
  std::vector<std::u16string> Texts;
  std::u16string ReceivedConf, ReceivedPrivate;
  std::set<uint32_t> Entering; // users that have not finished entering
  TCustomRoomConfig* RoomConfig = nullptr;
  TCustomRoomCtrl* Serving = nullptr;
  TShellSession* SessionLink = nullptr;
  std::string Opened;
  std::function<void(THtScriptParser&, bool)> OnTimeOut;
  THtScriptParser* Script = nullptr; // the room program

  std::vector<std::string> Calls, Errors, Pushes, Applied;
  std::string LastSender;
};

// Room data whose registration a test extends, as derived rooms and room programs do.
class TTestRoomConfig : public TCustomRoomConfig {
public:
  using TCustomRoomConfig::TCustomRoomConfig;
  void registerBaseParams(bool aNoPrepare) override {
    if (OnBase)
      OnBase(get(u"i__"));
    TCustomRoomConfig::registerBaseParams(aNoPrepare);
  }
  void registerCustomParams(bool aNoPrepare) override {
    if (OnCustom)
      OnCustom(get(u"c__"));
    TCustomRoomConfig::registerCustomParams(aNoPrepare);
  }
  void prepareServerParams() override {
    if (OnServer)
      OnServer(get(u"s__"));
    TCustomRoomConfig::prepareServerParams();
  }
  std::function<void(TConfigSection&)> OnBase, OnCustom, OnServer;
};

// A control that tells its window when the room's Done reaches it, and in which change mode.
class TTestRoomCtrl : public TCustomRoomCtrl {
public:
  TTestRoomCtrl(TControlRequestMode crm, std::u16string_view name, uint32_t id,
                TCustomRoomConfig* room, TStubRoomHost& host)
      : TCustomRoomCtrl(crm, name, id, room), fHost(host) {}
  void initUserParams(TUser& u, const std::u16string& aPrivate,
                      const std::u16string& aPublic) override {
    TCustomRoomCtrl::initUserParams(u, aPrivate, aPublic);
    if (OnInitUser)
      OnInitUser(u);
  }
  std::function<void(TUser&)> OnInitUser;
  void Done(bool afterrestart, bool started) override {
    fHost.Calls.push_back("control Done in mode " + std::to_string(Room()->ChangeMode()));
    TCustomRoomCtrl::Done(afterrestart, started);
  }

private:
  TStubRoomHost& fHost;
};

// A room served in a window of this process (offline): the window's own user 1, its data and
// control made and started as the window makes them.
struct TServedRoom {
  explicit TServedRoom(std::u16string id = u"rcus_table", TControlRequestMode crm = crmOffline,
                       uint32_t me = 1) {
    Host.InterfID = id;
    if (me != 0) {
      Host.Me = std::make_unique<TUser>(true);
      Host.Me->SetID(me);
      Host.Me->SetRoomInterf(&Host);
    }
    Room = std::make_unique<TTestRoomConfig>(&Host, id);
    Host.RoomConfig = Room.get();
    Control = std::make_unique<TTestRoomCtrl>(crm, id, 7, Room.get(), Host);
  }
  void Start() {
    TChangeModeScope trusted(*Room, ChangeModeTrusted);
    Control->start();
  }
  std::u16string Request(const std::u16string& user, const std::u16string& name,
                         std::vector<Variant> params = {}) {
    return Control->requestProcessing(u"en", name, params, user, u"");
  }
  TTestRoomCtrl& Ctrl() { return static_cast<TTestRoomCtrl&>(*Control); }
  // A participant enters with the kind "open".
  void Enter(uint32_t id, std::u16string kind = u"open") {
    Request(IntToText(id), u"get", {Variant(UserRecord(id)), Variant(kind)});
  }
  std::string Term() { return U8(Room->Serialize(false, true, false, false, true)); }
  // The pushes the sink got after the flush interval, cleared.
  std::vector<std::string> Flushed() {
    Host.RunFor(PushFlushIntervalMs);
    std::vector<std::string> pushes;
    pushes.swap(Host.Pushes);
    return pushes;
  }

  TStubRoomHost Host;
  std::unique_ptr<TTestRoomConfig> Room;
  std::unique_ptr<TCustomRoomCtrl> Control;
};

} // namespace qev::client::testing
