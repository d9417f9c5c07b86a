// What the chess engine of a board keeps outside the rules: the start rows of the five kinds of
// chess, the position as square codes and as the 64-bit status word that every participant
// decodes bit by bit, the position's hash, the texts of moves and search results, and the names
// and captions of the pieces.
#pragma once

#include "client/games/gameEngine.chess.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qev::client {

enum TChessKind : std::int32_t {
  chess_kind_traditional = 0,
  chess_kind_fischer_random = 1,
  chess_kind_gothic = 2,
  chess_kind_capablanca = 3,
  chess_kind_capablanca_random = 4,
};

// The kinds played on ten files, with the archbishop and the chancellor.
inline bool IsTenFileKind(std::int32_t kind) {
  return kind == chess_kind_gothic || kind == chess_kind_capablanca ||
         kind == chess_kind_capablanca_random;
}

// A number from 0 to range - 1.
using TChessRandomBelow = std::function<std::uint32_t(std::uint32_t)>;

// The back row of a kind from file a, in lower-case piece letters; the random kinds draw from
// `below`. Unknown kinds start as traditional chess.
std::u16string ChessStartRow(std::int32_t kind, const TChessRandomBelow& below);

// The board may be at most this wide and high as the rules see it; wider or higher boards are
// read up to these.
inline constexpr int ChessMaxFiles = 10;
inline constexpr int ChessMaxRanks = 8;
// The largest board code (a black king); larger values read as empty squares.
inline constexpr std::uint64_t ChessMaxBoardCode = 16;

// The rules' board from square codes in local order (row 0 at the top, `numCols` a row): files
// beyond ten and rows beyond eight are left out, codes above 16 read as empty.
TChessBoardData ChessBoardFromCodes(std::span<const std::uint64_t> codes, int numCols, int numRows);
// The code of each square from the rules' board, in the same order; letters that are no piece
// give 0. `codes` holds numCols x numRows entries; squares beyond ten files or eight rows get 0.
void ChessBoardToCodes(const TChessBoardData& board, int numCols, int numRows,
                       std::span<std::uint64_t> codes);

// The status word: side to move, castling rook files, en-passant square, the move counters, the
// last capture and what the last move did. Bit 0 is the room's own and keeps its value from
// `previous`.
std::uint64_t ChessStatusOf(const TChessPosition& position, std::uint64_t previous);
// Reads everything but the board from a status word. An en-passant value or a castling file that
// names no square of the position's board reads as none or as a lost right.
void ReadChessStatus(std::uint64_t status, TChessPosition& position);

inline constexpr int ChessStatusBlack = 1;
inline constexpr int ChessStatusHalfmoveShift = 26;
inline constexpr int ChessStatusLastCaptureShift = 50;
inline constexpr int ChessStatusShortCastling = 55;
inline constexpr int ChessStatusLongCastling = 56;
inline constexpr int ChessStatusEnpassant = 57;
inline constexpr int ChessStatusCheck = 58;
inline constexpr int ChessStatusPromotion = 59;

inline bool ChessStatusBit(std::uint64_t status, int bit) {
  return ((status >> bit) & 1u) != 0;
}
// The halfmove count at which a game without a mate is drawn: fifty moves of each side without
// a capture or a pawn's move.
inline constexpr std::int32_t ChessDrawHalfmoves = 100;
inline std::int32_t ChessStatusHalfmove(std::uint64_t status) {
  return static_cast<std::int32_t>((status >> ChessStatusHalfmoveShift) & 0xFFF);
}
inline std::uint8_t ChessStatusLastCapture(std::uint64_t status) {
  return static_cast<std::uint8_t>((status >> ChessStatusLastCaptureShift) & 0x1F);
}

// "w_" or "b_" and the MD5 digest of the board from rank 8 down, the castling entries and the
// en-passant square: equal on every participant that holds the same position.
std::u16string ChessHash(const TChessPosition& position);

// A square of a board by column and row (row 0 at the top).
struct TChessSquareAt {
  int X = 0, Y = 0;
  bool operator==(const TChessSquareAt&) const = default;
};
struct TChessMoveAt {
  TChessSquareAt From, To;
  int Promotion = 0;
  bool operator==(const TChessMoveAt&) const = default;
};
// "e2e4", "e7e8q": the squares by letter (either case) and digit on a board of the given size,
// the promotion by the fifth letter. Nothing when the text is shorter than four characters or
// names a square outside the board.
std::optional<TChessMoveAt> DecodeChessMoveText(std::u16string_view text, int numCols, int numRows);
// The search's "4/1/4/3/e2e4q" (file/rank/file/rank/move) on a board of the given size. Nothing
// when it has fewer than five parts or names a square outside the board.
std::optional<TChessMoveAt> DecodeChessSearchResult(std::u16string_view text, int numCols,
                                                    int numRows);
// The letter of a promotion type 2..7 (n, b, r, a, c, q); 0 when there is none.
char16_t ChessPromotionLetter(int type);

// The picture of a board code in a set of piece pictures, "chess/<set>/wP.png"; empty for an
// empty square or a code that is no piece.
std::u16string ChessPieceImageName(std::u16string_view set, std::uint64_t code);

// The language as piece captions need it.
class TChessCaptionTexts {
public:
  virtual ~TChessCaptionTexts() = default;
  // The text of a key in a gender form.
  virtual std::u16string Text(std::u16string_view key, int gender) = 0;
  // The gender a key's text declares, else `defaultGender`.
  virtual int Gender(std::u16string_view key, int defaultGender) = 0;
  virtual bool RightToLeft() = 0;
};
// "white pawn" (or "pawn white" in a right-to-left language); empty for a code that is no piece.
std::u16string ChessPieceCaption(std::uint64_t code, TChessCaptionTexts& texts);

} // namespace qev::client
