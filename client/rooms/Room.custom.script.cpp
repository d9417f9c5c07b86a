// The room data as room programs see it: the TRoomMode constants, TCustomRoomConfig with its
// properties and members, and TCustomRoomChanger, which a program's change query receives and
// decides by setting allow or Error.
#include "client/cross_controls/funcs.h"
#include "client/rooms/Ctrl.customroom.h"
#include "client/rooms/Room.custom.h"
#include "client/scripter/htscriptparse.h"
#include "client/scripter/htscriptparse.registry.h"
#include "client/services/config_manager.script.h"

namespace qev::client {

// Cuts a trailing "__set" off the name in place and tells whether it was there: "allow__set"
// becomes "allow" with true, while "allow" stays as it is with false. The suffix is compared
// case-sensitively, so callers lower the name first.
bool RoomAssignedName(std::u16string& name) {
  if (!name.ends_with(u"__set"))
    return false;
  name.resize(name.size() - 5);
  return true;
}

namespace {

// Expects a name already in lower case. False means the name is not one of the room's own and
// leaves result untouched, so RoomConfigHandler can pass the request on to the settings manager's
// handler.
bool RoomConfigMember(TCustomRoomConfig& room_, std::u16string name, Variant& result) {
  TCustomRoomConfig* room = &room_;
  if (name == u"isdone") {
    result = room->isDone();
  } else if (name == u"isbeta") {
    result = room->isBeta();
  } else if (name == u"isserver") {
    result = room->isServer();
  } else if (name == u"isdaemon") {
    result = false;
  } else if (name == u"isinit") {
    // A room without a window answers false here instead of failing.
    result = room->Interf() && room->Interf()->SoundsActive();
  } else if (name == u"updatelastsynch") {
    // Without a control nothing is updated, but the name still counts as handled. Returning false
    // would send it on to the settings manager as if it were a section name. The call leaves
    // result as it was.
    if (TCustomRoomCtrl* control = room->Control()) {
      // The flag is cleared before the explicit update, so updateLastSynch already runs with it
      // off, and it is not set again here.
      control->autoUpdateLastSynch = false;
      control->updateLastSynch(true, false);
    }
  } else {
    return false;
  }
  return true;
}

bool RoomChangerMember(THtScriptParser&, TObject* instance, const std::u16string& member,
                       TSlot* args, int count, Variant& result) {
  auto* changer = dynamic_cast<TCustomRoomChanger*>(instance);
  // An instance of another class is refused with false, the same answer as an unknown member name.
  if (!changer)
    return false;
  std::u16string name = LowerAscii(member);
  // From here the name is without its suffix, so reads and assignments compare against the same
  // lower-case words. Of the names handled here, allow alone accepts an assignment; "isowner__set"
  // ends in false.
  if (RoomAssignedName(name)) {
    if (name != u"allow")
      return false;
    // The value being assigned is taken from the last argument, converted to a boolean.
    changer->allow = TScriptArgs(args, count).Last().AsBoolean();
    return true;
  }
  if (name == u"allow")
    result = changer->allow;
  else if (name == u"iscontrol")
    result = changer->isControl();
  else if (name == u"isowner")
    result = changer->isOwner();
  else if (name == u"ismanager")
    result = changer->isManager();
  else if (name == u"owner")
    result = ObjectToVar(changer->GetParam());
  else
    return false;
  return true;
}

// The room data's own members first; every other name goes to the settings manager's handler
// (a section of that name), which the engine does not ask once a class has its own.
TGenericHandler RoomConfigHandler(TGenericHandler managerHandler) {
  return [managerHandler](THtScriptParser& engine, TObject* instance, const std::u16string& member,
                          TSlot* args, int count, Variant& result) {
    auto* room = dynamic_cast<TCustomRoomConfig*>(instance);
    if (!room)
      return false;
    std::u16string name = LowerAscii(member);
    // The room's own members are read-only, so an assignment skips them and goes straight to the
    // manager. The suffix is cut from the local copy only: the manager's handler below receives
    // the original member, with its suffix and letter case.
    if (!RoomAssignedName(name) && RoomConfigMember(*room, name, result))
      return true;
    // Without a manager handler the result is false for names that are not the room's own.
    return managerHandler && managerHandler(engine, instance, member, args, count, result);
  };
}

} // namespace

void RegisterCustomRoomConfigScript(THtScriptParser& engine) {
  RegisterEnum(engine, {u"rmNew", u"rmWaiting", u"rmPlaying", u"rmHidden", u"rmSuspended",
                        u"rmReplacing", u"rmFrozen", u"rmClosed"});
  // Looked up before the room class is registered, because its handler is copied into the room's
  // handler below. TConfigManager has to be registered earlier; if the lookup gives nil, the room
  // answers just to its own members and section names are not found.
  TScriptClass* managerClass = HostClassOf(engine, typeid(TConfigManager));
  RegisterScriptClass<TCustomRoomConfig, TConfigManager>(u"TCustomRoomConfig", engine)
      .Constructor(
          u"Create(aStrID : String)",
          [](std::u16string id) { return std::make_unique<TCustomRoomConfig>(nullptr, id); })
      .Property(u"ID", u"cardinal", [](TCustomRoomConfig& r) { return int64_t{r.ID()}; })
      .Property(
          u"Mode", u"integer", [](TCustomRoomConfig& r) { return int32_t{r.Mode()}; },
          [](TCustomRoomConfig& r, int32_t mode) {
            // Keeps the low byte of the script's integer before the cast: 2 stays 2, and 258 also
            // becomes 2.
            r.SetMode(static_cast<TRoomMode>(mode & 0xFF));
          })
      .Property(
          u"Manager", u"cardinal", [](TCustomRoomConfig& r) { return int64_t{r.Manager()}; },
          [](TCustomRoomConfig& r, int64_t id) { r.SetManager(static_cast<uint32_t>(id)); })
      .Event(u"OnPrepareBaseParams", &TCustomRoomConfig::OnPrepareBaseParams)
      .Event(u"OnPrepareCustomParams", &TCustomRoomConfig::OnPrepareCustomParams)
      .Event(u"OnPrepareUserPrivateParams", &TCustomRoomConfig::OnPrepareUserPrivateParams)
      .Event(u"OnPrepareServerParams", &TCustomRoomConfig::OnPrepareServerParams)
      .Event(u"onModeChanged", &TCustomRoomConfig::onModeChanged)
      .Handler(RoomConfigHandler(managerClass ? managerClass->GenericHandler : nullptr));
  RegisterScriptClass<TCustomRoomChanger>(u"TCustomRoomChanger", engine)
      .Constructor(u"Create()",
                   [] { return std::make_unique<TCustomRoomChanger>(nullptr, nullptr); })
      .Property(u"oldVal", u"variant", [](TCustomRoomChanger& c) { return c.oldVal(); })
      .Property(u"newVal", u"variant", [](TCustomRoomChanger& c) { return c.newVal(); })
      .Property(
          u"Error", u"string", [](TCustomRoomChanger& c) { return c.Error(); },
          [](TCustomRoomChanger& c, std::u16string text) { c.SetError(text); })
      .Handler(RoomChangerMember);
}

} // namespace qev::client
