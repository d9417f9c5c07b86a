// The working form of a chess position for the hot paths (legal moves, the move search, perft):
// moves are made and taken back in place instead of copying the position, the en-passant square
// is a cell instead of a text, and move lists live in fixed buffers. Every result equals what the
// plain routines of gameEngine.chess.h give.
#pragma once

#include "client/games/gameEngine.chess.h"

#include <array>
#include <cstdint>

namespace qev::client::chess {

// A generation never yields more: at most 80 pieces of one side, none with more than 30 moves
// (a queen on a 10 x 8 board reaches at most 16 squares along lines and 14 along diagonals; a
// pawn at most 3 x 7 promotion entries; a king 8 steps and 2 castlings).
inline constexpr int MaxGeneratedMoves = 80 * 30;

struct TChessMoveBuffer {
  std::array<TChessMove, MaxGeneratedMoves> moves;
  int count = 0;
  // Found on the way: the kings of the side that moves, and the cell of the last one.
  int kings = 0;
  int kingCell = -1;

  void Add(TChessMove move) { moves[static_cast<std::size_t>(count++)] = move; }
  const TChessMove* begin() const { return moves.data(); }
  const TChessMove* end() const { return moves.data() + count; }
};

struct TChessWorkState {
  bool color = false;
  TChessCastling castling{-1, -1, -1, -1};
  int enpassantCell = -1;
  std::int32_t halfmove = 0;
  std::int32_t fullmove = 1;
  bool afterShortCastling = false;
  bool afterLongCastling = false;
  bool afterEnpassant = false;
  bool afterTrans = false;
  std::uint8_t lastCapture = 0;
};

// The cells that hold pieces of one side, one bit per cell: the generator visits them in
// ascending order, which is the order of files and ranks, without scanning the empty squares.
using TChessCellSet = std::array<std::uint64_t, 4>;

struct TChessWork {
  TChessBoardData board{};
  TChessWorkState state;
  bool extendedPieces = false;
  bool tenFiles = false;
  TChessCellSet pieces[2]{}; // [0] white, [1] black; kept by Make and Unmake
};

// What taking a move back needs: the scalars before it and the cells it changed.
struct TChessUndo {
  TChessWorkState state;
  std::array<int, 4> cells{};
  std::array<char16_t, 4> contents{};
  int count = 0;
};

TChessWork ToWork(const TChessPosition& position);
// Writes the work form back; isCheck is left to the caller.
void FromWork(const TChessWork& work, TChessPosition& position);

// The en-passant cell a text names, or -1.
int EnpassantCellOf(std::u16string_view name);

void Generate(const TChessWork& work, unsigned flags, TChessMoveBuffer& out);
void GenerateLegal(TChessWork& work, TChessMoveBuffer& out);
// Makes a move as DoMove does, without the check test; the move's cells must be squares.
void Make(TChessWork& work, TChessMove move, TChessUndo& undo);
void Unmake(TChessWork& work, const TChessUndo& undo);
// Whether a piece of the given side (false = white) attacks the cell.
bool IsCellAttacked(const TChessBoardData& board, int cell, bool byBlack);
// Whether any king of the side to move is attacked by the other side.
bool IsSideToMoveInCheck(const TChessWork& work);
// White material minus black material.
std::int32_t MaterialBalance(const TChessBoardData& board);
// White minus black material once the move is made, without making it.
std::int32_t MaterialBalanceAfter(const TChessWork& work, std::int32_t balance, TChessMove move);

inline bool IsKingLetter(char16_t c) {
  return c == u'K' || c == u'k';
}
inline bool IsWhiteLetter(char16_t c) {
  return c >= u'A' && c <= u'Z';
}
inline bool IsBlackLetter(char16_t c) {
  return c >= u'a' && c <= u'z';
}

} // namespace qev::client::chess
