// Endings of a king and one piece (rook, queen, archbishop or chancellor) against a lone king,
// solved whole once per board width and piece: for every placement with the lone king to move,
// the number of moves the stronger side needs to mate against the best defence. The computer
// opponent's search reads it where its material count sees no way forward (a bare king), so that
// it mates instead of wandering.
#pragma once

#include <cstdint>

namespace qev::client::chess {

// Whether the endings of a king and this piece (a letter of either case) against a lone king
// are solved: rook, queen, archbishop, chancellor. The other pieces cannot force mate alone.
bool HasMateTable(char16_t piece);

// With the lone king to move: the moves the side of the king on `kingCell` and the piece on
// `pieceCell` needs to mate the king on `loneCell` (0 when it is mated now); -1 when it cannot
// force mate (the lone king takes the piece, or stalemate), when the placement is not a position
// (two on one square, the kings side by side), or when the piece has no table. Cells are the
// board's cells (ChessCell); `tenFiles` for a 10 x 8 board. The table is made at its first use
// (a few milliseconds), from any thread.
int MateDistance(bool tenFiles, char16_t piece, int kingCell, int pieceCell, int loneCell);

// The longest distance of the piece's table: what the search's term is scaled by.
int LongestMateDistance(bool tenFiles, char16_t piece);

} // namespace qev::client::chess
