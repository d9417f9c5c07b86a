// The game window's offline save: a running offline game is written when its window loses the
// focus or goes, and the save is deleted when the window becomes active again, so that a save
// exists exactly while an offline game is not being played.
#include "client/rooms/Interf.gameroom.h"
#include "client/rooms/gameroom.h"
#include "common/utf.h"

#include <filesystem>
#include <system_error>

namespace qev::client {

bool TGameRoomInterf::OfflineGameRunning() const {
  TGameRoomConfig* game = Game();
  TPlayer* me = game != nullptr ? game->myPlayer() : nullptr;
  return game != nullptr && game->offline() && game->isStarted() && me != nullptr && me->inPlay();
}

bool TGameRoomInterf::SaveOfflineGame() {
  // The control's state is written through a temporary file renamed into place: a save that
  // cannot be replaced stays as it was, and an older one is never lost before the new one is
  // whole.
  if (OfflineGameRunning() && fControl && !fControl->serializeData().empty() && WriteOfflineGame())
    return true;
  return TChatRoomInterf::SaveOfflineGame();
}

void TGameRoomInterf::Deactivate() {
  // The form's deactivation and a direct one come here alike; a window already deactivated has
  // saved its game.
  if (!Muted())
    SaveOfflineGame();
  TChatRoomInterf::Deactivate();
}

void TGameRoomInterf::Activate() {
  TChatRoomInterf::Activate();
  TGameRoomConfig* game = Game();
  if (game == nullptr || !game->offline() || !game->isStarted())
    return;
  std::error_code ignored;
  std::filesystem::remove(GetOfflineFileName(false), ignored);
}

void TGameRoomInterf::SaveAtDestruction() {
  std::error_code ignored;
  if (!std::filesystem::exists(GetOfflineFileName(false), ignored))
    SaveOfflineGame();
}

} // namespace qev::client
