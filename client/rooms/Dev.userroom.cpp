/*
 * Builds the package of a user room on the custom room's, with a second constructor through which
 * derived kinds pass their own folder. Its test clients are opened by startUserRoom through the
 * shared ConnectThrough.
 */
#include "client/rooms/Dev.userroom.h"

#include "client/shell/Interf.main.h"

namespace qev::client {

TUserRoomDev::TUserRoomDev(TGuiInterf* aInterf, std::u16string aName)
    : TCustomRoomDev(aInterf, std::move(aName), u"ruse") {}

TUserRoomDev::TUserRoomDev(TGuiInterf* aInterf, std::u16string aName, std::u16string_view aKind)
    : TCustomRoomDev(aInterf, std::move(aName), aKind) {}

void TUserRoomDev::ConnectClient() {
  ConnectThrough([](TMainInterf& main, const std::u16string& name, int64_t serverId) {
    return main.startUserRoom(name, serverId);
  });
}

void RegisterUserRoomDevScript(THtScriptParser& engine) {
  RegisterDevClass<TUserRoomDev, TCustomRoomDev>(engine, u"TUserRoomDev");
}

} // namespace qev::client
