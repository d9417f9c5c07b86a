// Reading FEN texts into positions; every bound is checked, since the fuzz target feeds it
// arbitrary bytes.
#include "tests/client/games/chess_fen.h"

#include "common/utf.h"

#include <charconv>
#include <vector>

namespace qev::client::testing {

namespace {

// A text with n separators gives n + 1 parts, empty ones included: "8//8" gives "8", "" and "8",
// so an empty rank still counts as a rank. The parts are views into `text` and must not outlive
// it.
std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(separator, start);
    // With no separator left, `end` is npos and the part runs to the end of the text. The return
    // has to come before `end + 1`, which would wrap npos round to 0 and start over.
    parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos)
      return parts;
    start = end + 1;
  }
}

// The whole text has to be digits: "12x" stops short of the end and fails, and so does an empty
// text. "-5" parses but is refused by the sign, with `value` already written.
bool ReadNumber(std::string_view text, std::int32_t& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && value >= 0;
}

} // namespace

// The position is built in `result` and copied out in the last step, so a failure leaves the
// caller's `position` as it was.
bool ReadChessFen(std::string_view fen, TChessPosition& position, std::string& error) {
  if (fen.size() > MaxFenLength) {
    error = "FEN text too long";
    return false;
  }
  std::vector<std::string_view> fields;
  for (std::string_view field : Split(fen, ' '))
    if (!field.empty())
      fields.push_back(field);
  if (fields.size() < 2 || fields.size() > 6) {
    error = "a FEN text has 2 to 6 fields";
    return false;
  }
  const std::vector<std::string_view> ranks = Split(fields[0], '/');
  if (ranks.size() != 8) {
    error = "the board needs 8 ranks";
    return false;
  }
  TChessPosition result;
  int files = -1;
  // The pieces wait here until all ranks are read, because the empty board can only be made once
  // its width is known.
  std::vector<std::pair<int, char16_t>> pieces;
  for (int row = 0; row < 8; ++row) {
    // FEN lists the ranks from the top down, so row 0 is rank 7.
    const int rank = 7 - row;
    int file = 0;
    const std::string_view text = ranks[static_cast<std::size_t>(row)];
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      if (c >= '0' && c <= '9') {
        int empty = c - '0';
        // Two digits form one run, so that "10" is an empty rank of ten files. The price is that
        // "44" means 44 squares, which the width check refuses.
        if (i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9')
          empty = empty * 10 + (text[++i] - '0');
        if (empty == 0) {
          error = "an empty run of 0 squares";
          return false;
        }
        file += empty;
      } else if (PieceTypeOf(static_cast<char16_t>(c)) != cptNil) {
        // An eleventh piece gets no cell; `file` then becomes 11 and the check below ends the
        // reading.
        if (file < 10)
          pieces.emplace_back(ChessCell(file, rank), static_cast<char16_t>(c));
        ++file;
      } else {
        error = std::string("not a piece letter: ") + c;
        return false;
      }
      if (file > 10) {
        error = "more than 10 files";
        return false;
      }
    }
    if (files >= 0 && file != files) {
      error = "ranks of different widths";
      return false;
    }
    files = file;
  }
  if (files != 8 && files != 10) {
    error = "the board needs 8 or 10 files";
    return false;
  }
  result.board = EmptyChessBoard(files);
  for (const auto& [cell, letter] : pieces)
    result.board[static_cast<std::size_t>(cell)] = letter;
  result.extendedPieces = files == 10;

  if (fields[1] != "w" && fields[1] != "b") {
    error = "the side to move is w or b";
    return false;
  }
  result.color = fields[1] == "b";
  if (fields.size() > 2 && fields[2] != "-")
    SetCastlingFromText(result, common::Utf8ToUtf16(fields[2]));
  if (fields.size() > 3 && fields[3] != "-") {
    const int cell = StrToSquare(common::Utf8ToUtf16(fields[3]));
    // On an eight-file board a square such as "i3" lies in the '#' border and is refused here.
    if (fields[3].size() != 2 || cell < 0 || result.board[static_cast<std::size_t>(cell)] == u'#') {
      error = "not an en-passant square";
      return false;
    }
    result.enpassant = common::Utf8ToUtf16(fields[3]);
  }
  if (fields.size() > 4 && !ReadNumber(fields[4], result.halfmove)) {
    error = "not a halfmove count";
    return false;
  }
  if (fields.size() > 5 && !ReadNumber(fields[5], result.fullmove)) {
    error = "not a move number";
    return false;
  }
  // The check flag is not part of the text. It is worked out last, since it depends on the board
  // and the side to move.
  result.isCheck = IsKingAttacked(result);
  position = result;
  return true;
}

std::string WriteChessFen(const TChessPosition& p) {
  const int files = IsTenFileBoard(p.board) ? 10 : 8;
  std::string fen;
  for (int rank = 7; rank >= 0; --rank) {
    int empty = 0;
    for (int file = 0; file < files; ++file) {
      const char c = static_cast<char>(p.board[static_cast<size_t>(ChessCell(file, rank))]);
      if (c == '.') {
        ++empty;
        continue;
      }
      // A run is written before the piece that ends it: a lone pawn on the e file gives "4P", and
      // the rest of the rank makes it "4P3".
      if (empty)
        fen += std::to_string(empty);
      empty = 0;
      fen += c;
    }
    if (empty)
      fen += std::to_string(empty);
    if (rank)
      fen += '/';
  }
  fen += p.color ? " b " : " w ";
  std::string castling;
  // Slots 0 and 1 are white's short and long side, 2 and 3 black's, each holding a rook file or a
  // negative number. Files 7, 0, 7, 0 give "HAha".
  for (int i = 0; i < 4; ++i)
    if (p.castling[static_cast<size_t>(i)] >= 0)
      castling += static_cast<char>((i < 2 ? 'A' : 'a') + p.castling[static_cast<size_t>(i)]);
  fen += castling.empty() ? "-" : castling;
  fen += " " + common::Utf16ToUtf8(p.enpassant) + " " + std::to_string(p.halfmove) + " " +
         std::to_string(p.fullmove);
  return fen;
}

} // namespace qev::client::testing
