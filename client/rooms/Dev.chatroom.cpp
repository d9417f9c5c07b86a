/*
 * Builds the package of a chat room on the user room's, passing the kind folder up the
 * constructors. Its test clients go through the shared ConnectThrough, with startChatRoom as the
 * opener.
 */
#include "client/rooms/Dev.chatroom.h"

#include "client/shell/Interf.main.h"

namespace qev::client {

TChatRoomDev::TChatRoomDev(TGuiInterf* aInterf, std::u16string aName)
    : TUserRoomDev(aInterf, std::move(aName), u"rcha") {}

TChatRoomDev::TChatRoomDev(TGuiInterf* aInterf, std::u16string aName, std::u16string_view aKind)
    : TUserRoomDev(aInterf, std::move(aName), aKind) {}

void TChatRoomDev::ConnectClient() {
  ConnectThrough([](TMainInterf& main, const std::u16string& name, int64_t serverId) {
    return main.startChatRoom(name, serverId);
  });
}

void RegisterChatRoomDevScript(THtScriptParser& engine) {
  RegisterDevClass<TChatRoomDev, TUserRoomDev>(engine, u"TChatRoomDev");
}

} // namespace qev::client
