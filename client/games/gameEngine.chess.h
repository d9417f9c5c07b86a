// The chess rules of the client: the position record, square and move encodings, move
// generation for 8 x 8 and 10 x 8 boards (archbishop, chancellor, Fischer random and
// Capablanca-style castling), the check test, applying moves and the material count.
// Plain routines over a position value: the UI thread and the search thread each work on their
// own copies.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qev::client {

// The mailbox: 14 columns of 15 cells; file f (0..9), rank r (0..7) is cell 35 + 15 f + r. Cells
// off the board hold '#', so every step of the direction tables lands on '#' rather than outside
// the array. A square holds '.' or one of the letters PNBRACQK (white) / pnbracqk (black).
inline constexpr int ChessBoardCells = 210;
using TChessBoardData = std::array<char16_t, ChessBoardCells>;
// Rook files for white short, white long, black short, black long castling; -1 = right lost.
using TChessCastling = std::array<std::int32_t, 4>;

struct TChessPosition {
  TChessBoardData board{};
  bool color = false; // side to move: false = white
  TChessCastling castling{-1, -1, -1, -1};
  std::u16string enpassant = u"-";
  std::int32_t halfmove = 0;
  std::int32_t fullmove = 1;
  bool afterShortCastling = false;
  bool afterLongCastling = false;
  bool afterEnpassant = false;
  bool afterTrans = false;
  bool isCheck = false;
  std::uint8_t lastCapture = 0;
  bool extendedPieces = false;
};

enum TChessPieceType : std::uint8_t {
  cptNil = 0,
  cptPawn = 1,
  cptKnight = 2,
  cptBishop = 3,
  cptRook = 4,
  cptArchbishop = 5,
  cptChancelor = 6,
  cptQueen = 7,
  cptKing = 8,
};

// Source cell in bits 24..31, destination cell in bits 16..23, promotion type in bits 8..15.
using TChessMove = std::uint32_t;
using TChessMoveList = std::vector<TChessMove>;

// Flags of GenerateMoves.
enum TChessGenerateFlag : unsigned {
  cgfNone = 0,
  cgfCastling = 1,   // add the castling moves of the side to move
  cgfAttackMode = 2, // pawns give their capture squares even when empty, and no forward moves
};

inline constexpr int ChessCell(int file, int rank) {
  return 35 + 15 * file + rank;
}
inline constexpr int ChessFileOf(int cell) {
  return (cell - 35) / 15;
}
inline constexpr int ChessRankOf(int cell) {
  return (cell - 35) % 15;
}
inline constexpr TChessMove MakeChessMove(int from, int to, int promotion = 0) {
  return (static_cast<TChessMove>(from) << 24) | (static_cast<TChessMove>(to) << 16) |
         (static_cast<TChessMove>(promotion) << 8);
}
inline constexpr int ChessMoveFrom(TChessMove move) {
  return static_cast<int>(move >> 24);
}
inline constexpr int ChessMoveTo(TChessMove move) {
  return static_cast<int>((move >> 16) & 0xFF);
}
inline constexpr int ChessMovePromotion(TChessMove move) {
  return static_cast<int>((move >> 8) & 0xFF);
}

// A..Z letters of the pieces (either case) to their type; anything else cptNil.
TChessPieceType PieceTypeOf(char16_t letter);
// The lower-case letter of a type, '.' for anything else.
char16_t PieceLetterOf(int type);
// The board code of a cell's content: 0 empty, the type for white, type + 8 for black.
std::uint8_t BoardCodeOf(char16_t cell);
// Whether the board has ten files (cell of file 8, rank 0 is on the board).
inline bool IsTenFileBoard(const TChessBoardData& board) {
  return board[ChessCell(8, 0)] != u'#';
}

// An empty board of 8 or 10 files: every square '.', everything else '#'.
TChessBoardData EmptyChessBoard(int files);

std::u16string SquareToStr(int cell);
// Cell of a square name ("e2": its first two characters), -1 when they name no square of a
// 10 x 8 board.
int StrToSquare(std::u16string_view name);
// "e2e4", "e7e8q", castling "e1h1".
std::u16string MoveToStr(TChessMove move);
// "4/1/4/3/e2e4".
std::u16string MoveToStrWithCoords(TChessMove move);
// Decodes a move text: the first four characters give the squares, a fifth one of a text of
// exactly five the promotion (A, B, C, N, Q, R in either case). Move 0 when the text names no
// two squares.
TChessMove StrToMove(std::u16string_view text);
// Whether both of the move's cells are squares of this board (files i and j are not squares of
// an 8-file board).
bool IsMoveOnBoard(const TChessBoardData& board, TChessMove move);

// Pseudo-legal moves of the side to move in generation order; every move, however many.
TChessMoveList GenerateMoves(const TChessPosition& position, unsigned flags);
// True when the side to move is in check: the side that made the last move attacks a king.
bool IsKingAttacked(const TChessPosition& position);
// The moves (castling included) after which the mover's own king cannot be captured.
TChessMoveList GenerateLegalMoves(const TChessPosition& position);
// Applies a move without any legality check; isCheck tells whether the new side to move is in
// check. A move whose cells are not squares of the board is not applied.
void DoMove(TChessPosition& position, TChessMove move);
// Applies a move text; the king's two-square castling texts are read as king takes own rook.
void DoMoveStr(TChessPosition& position, std::u16string_view text);
// Material balance from the view of the side to move.
std::int32_t EvaluateMaterial(const TChessPosition& position);
// Fills the four castling entries from a rights text ("KQkq", or file letters such as "HAha").
// A side whose king is missing from its back rank keeps no rights.
void SetCastlingFromText(TChessPosition& position, std::u16string_view text);

} // namespace qev::client
