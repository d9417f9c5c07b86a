// The game window's offline save: a running offline game is written when its window loses the
// focus or goes, and the save is deleted when the window becomes active again.
#include "client/rooms/Interf.gameroom.h"

namespace qev::client {

bool TGameRoomInterf::SaveOfflineGame() {
  return TChatRoomInterf::SaveOfflineGame();
}

void TGameRoomInterf::Deactivate() {
  TChatRoomInterf::Deactivate();
}

void TGameRoomInterf::Activate() {
  TChatRoomInterf::Activate();
}

void TGameRoomInterf::SaveAtDestruction() {}

} // namespace qev::client
