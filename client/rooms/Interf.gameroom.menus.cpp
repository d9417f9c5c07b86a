// The game window's menus: the room menu and its keys, the announcement menu with the spoken
// information keys, the switch between the game and the chat view, and the chat panel.
#include "client/rooms/Interf.gameroom.h"

namespace qev::client {

void TGameRoomInterf::BuildMenus() {
  TChatRoomInterf::BuildMenus();
}

void TGameRoomInterf::CreateAnnounceMenu() {
  TChatRoomInterf::CreateAnnounceMenu();
}

void TGameRoomInterf::UpdateGameMenus() {}

void TGameRoomInterf::ShowChatView() {}

void TGameRoomInterf::ShowGameView() {}

void TGameRoomInterf::CreateChatPanel() {}

void TGameRoomInterf::FreeChatPanel(TChatPanel& /*panel*/) {}

void TGameRoomInterf::ToggleChat(TUser& user) {
  TChatRoomInterf::ToggleChat(user);
}

void TGameRoomInterf::UserChatChanged(uint32_t /*userId*/) {}

void TGameRoomInterf::Rules() {}

void TGameRoomInterf::AnnounceBet() {}

void TGameRoomInterf::InfoKey(int /*aMode*/, bool /*aForward*/) {}

void TGameRoomInterf::announcementInfoAboutPlayers(int /*aMode*/, bool /*aForward*/,
                                                   const std::u16string& /*aIfEmpty*/) {}

void TGameRoomInterf::Realign() {
  TChatRoomInterf::Realign();
}

} // namespace qev::client
