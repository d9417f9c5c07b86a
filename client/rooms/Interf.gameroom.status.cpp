// The game window's game state: the start push and the start of a game, the room that finished
// loading, synchronisations and the end of a game with its sound, the spoken status (only what
// changed), the window's subtitle, caption and description, and the connection.
#include "client/rooms/Interf.gameroom.h"

namespace qev::client {

bool TGameRoomInterf::isGameActive() const {
  return false;
}

void TGameRoomInterf::GameStarted(const std::u16string& /*aConf*/,
                                  const std::u16string& /*aPrivate*/) {}

void TGameRoomInterf::StartedSwitchedOn() {}

void TGameRoomInterf::Done() {
  TChatRoomInterf::Done();
}

void TGameRoomInterf::roomSynchronize(const std::u16string& aID, const std::u16string& aSender,
                                      const std::u16string& aConf,
                                      const std::u16string& aUserPrivate,
                                      const std::u16string& aPlayerPrivate, bool aInternal) {
  TChatRoomInterf::roomSynchronize(aID, aSender, aConf, aUserPrivate, aPlayerPrivate, aInternal);
}

void TGameRoomInterf::UpdateGameStatus(int /*delay*/) {}

std::u16string TGameRoomInterf::getGameStatusStr(int64_t /*s*/) {
  return {};
}

void TGameRoomInterf::ResetRoom() {}

void TGameRoomInterf::Downtime(const std::u16string& aParam) {
  TChatRoomInterf::Downtime(aParam);
}

void TGameRoomInterf::Connected() {
  TChatRoomInterf::Connected();
}

void TGameRoomInterf::Disconnected() {
  TChatRoomInterf::Disconnected();
}

void TGameRoomInterf::SetStatusText(const std::u16string& aText) {
  TChatRoomInterf::SetStatusText(aText);
}

std::u16string TGameRoomInterf::GetSubtitle() {
  return TChatRoomInterf::GetSubtitle();
}

std::u16string TGameRoomInterf::GetCaptionText() {
  return TChatRoomInterf::GetCaptionText();
}

std::u16string TGameRoomInterf::GetDescription() {
  return TChatRoomInterf::GetDescription();
}

void TGameRoomInterf::QueueGameStart() {}

void TGameRoomInterf::OfflineSynchronized() {}

} // namespace qev::client
