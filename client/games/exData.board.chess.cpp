// The board item's chess engine until the chess engine's own unit makes it: no engine, so a
// board asked for one stays without.
#include "client/games/exData.board.h"
#include "client/games/gameEngine.custom.h"

namespace qev::client {

std::unique_ptr<TCustomGameEngine> MakeChessGameEngine(TBoardExDataItem&, int32_t, TConfigParam*) {
  return nullptr;
}

} // namespace qev::client
