// The game window's users as players or viewers: their roles, readiness, the action button, the
// hand-over of the room's management, the subtitles of the roles and the private params of my
// player that arrive before my player exists.
#include "client/rooms/Interf.gameroom.h"

namespace qev::client {

int TGameRoomInterf::Role(const TUser& /*user*/) const {
  return 0;
}

bool TGameRoomInterf::SetReady(TUser& /*user*/, bool /*ready*/) {
  return false;
}

void TGameRoomInterf::TogglePlayer(TUser& /*user*/) {}

void TGameRoomInterf::ReadyAction() {}

void TGameRoomInterf::HandOverManagement() {}

void TGameRoomInterf::RoleChanged(TUser& /*user*/, int /*oldRole*/) {}

void TGameRoomInterf::DoneSubtitle() {}

void TGameRoomInterf::SetAction(std::u16string_view /*key*/) {}

void TGameRoomInterf::SetActionHandler(std::function<void()> handler) {
  fActionHandler = std::move(handler);
}

void TGameRoomInterf::ClearAction() {}

std::u16string TGameRoomInterf::ActionText() const {
  return {};
}

std::u16string TGameRoomInterf::DisplayName(const TUser& /*user*/) const {
  return {};
}

void TGameRoomInterf::ApplyPlayerPrivateConf(bool /*clear*/) {}

void TGameRoomInterf::changeManager() {
  TChatRoomInterf::changeManager();
}

bool TGameRoomInterf::ProcessReplyLines(std::vector<std::u16string>& lines, bool aApply) {
  return TChatRoomInterf::ProcessReplyLines(lines, aApply);
}

void TGameRoomInterf::ReplyError(const std::u16string& aMsg, const std::u16string& aConf,
                                 const std::u16string& aPlayer, const std::u16string& aPrivate) {
  TChatRoomInterf::ReplyError(aMsg, aConf, aPlayer, aPrivate);
}

void TGameRoomInterf::ReapplyReceivedConfig() {
  TChatRoomInterf::ReapplyReceivedConfig();
}

void TGameRoomInterf::UpdateInvisible(bool aAnnounce) {
  TChatRoomInterf::UpdateInvisible(aAnnounce);
}

void TGameRoomInterf::UserRoleChanged(uint32_t /*userId*/) {}

} // namespace qev::client
