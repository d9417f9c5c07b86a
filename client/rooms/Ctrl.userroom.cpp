/*
 * Gives a room control user-room data where it would have made plain room data, and prepares the
 * public section of a joining user. The constructor swaps the config that the base built, and
 * initUserParams later relies on that type when it casts fRoom.
 */
#include "client/rooms/Ctrl.userroom.h"

#include "client/scripter/htscriptparse.h"
#include "client/scripter/htscriptparse.registry.h"
#include "client/services/userinfo.h"

namespace qev::client {

TUserRoomCtrl::TUserRoomCtrl(TControlRequestMode aCRM, std::u16string_view aName,
                             uint32_t aServerID, TCustomRoomConfig* aRoom)
    : TCustomRoomCtrl(aCRM, aName, aServerID, aRoom) {
  // A config passed in by the caller leaves fOwnRoom empty and stays untouched. Otherwise the old
  // config is detached first, because the assignment destroys it, and fRoom is pointed at the new
  // one.
  if (fOwnRoom) {
    fOwnRoom->ClearControl(this);
    fOwnRoom = std::make_unique<TUserRoomConfig>(this, aName);
    fRoom = fOwnRoom.get();
    fRoom->SetControl(this);
  }
}

void TUserRoomCtrl::initUserParams(TUser& u, const std::u16string& aPrivate,
                                   const std::u16string& aPublic) {
  TRoomHost* host = Interf();
  auto* room = dynamic_cast<TUserRoomConfig*>(fRoom);
  if (room != nullptr && (EveryUserPublic() || (host != nullptr && host->UserPublicExists()))) {
    TConfigSection& section = room->registerUserPublicParams(u);
    // The section is registered even when there is no text to read into it.
    if (MeaningfulTerm(aPublic))
      section.UnserializeErlang(aPublic, true);
  }
  u.fPublicText.clear();
  TCustomRoomCtrl::initUserParams(u, aPrivate, aPublic);
}

void RegisterUserRoomCtrlScript(THtScriptParser& engine) {
  RegisterScriptClass<TUserRoomCtrl, TCustomRoomCtrl>(u"TUserRoomCtrl", engine)
      .Constructor(u"Create()",
                   [] { return std::make_unique<TUserRoomCtrl>(crmOffline, u"", 0u, nullptr); });
}

} // namespace qev::client
