// Positions written as FEN texts (8 or 10 files; castling as "KQkq" or as rook file letters),
// read into the client's position record for the perft tool, the tests and the fuzz target, and
// written back.
#pragma once

#include "client/games/gameEngine.chess.h"

#include <string>
#include <string_view>

namespace qev::client::testing {

inline constexpr std::size_t MaxFenLength = 256;

// False with `error` set when the text is not a position of 8 or 10 files and 8 ranks.
// 10-file positions may promote to archbishop and chancellor.
bool ReadChessFen(std::string_view fen, TChessPosition& position, std::string& error);
// The FEN text of a position: castling as the rooks' file letters ("-" for none).
std::string WriteChessFen(const TChessPosition& position);

} // namespace qev::client::testing
