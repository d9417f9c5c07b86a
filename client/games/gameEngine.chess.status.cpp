// The chess engine's encodings: start rows, square codes, the status word every participant
// decodes, the hash, move and search texts, and the pieces' pictures and captions.
#include "client/games/gameEngine.chess.status.h"

#include "client/games/gameEngine.chess.work.h"
#include "common/digest.h"
#include "common/utf.h"

#include <algorithm>
#include <array>

namespace qev::client {

namespace {

// The four 4-bit castling fields start at bit 2 and fill bits 2 to 17, so the en passant byte
// begins at 18, and the full-move count takes twelve bits from 38. ChessStatusOf writes with these
// shifts and ReadChessStatus reads with them, so changing one changes the word that participants
// exchange.
constexpr int EnpassantShift = 18;
constexpr int FullmoveShift = 38;
constexpr int CastlingShift = 2;

// The files of a board: ten when its file i is a square.
int FilesOf(const TChessBoardData& board) {
  return IsTenFileBoard(board) ? 10 : 8;
}

// A random empty file of the row, among those whose parity is `parity` (any parity for -1).
int RandomEmptyFile(std::u16string& row, int parity, const TChessRandomBelow& below) {
  std::array<int, ChessMaxFiles> free{};
  std::uint32_t count = 0;
  for (int file = 0; file < static_cast<int>(row.size()); ++file)
    if (row[static_cast<std::size_t>(file)] == u'.' && (parity < 0 || file % 2 == parity))
      free[count++] = file;
  // The result of below indexes the files collected, so it has to lie under the count passed in;
  // it is not called when no file fits.
  return count == 0 ? -1 : free[below(count)];
}

// Leaves the row as it is when no empty file has the wanted parity.
void PlaceRandom(std::u16string& row, char16_t piece, int parity, const TChessRandomBelow& below) {
  const int file = RandomEmptyFile(row, parity, below);
  if (file >= 0)
    row[static_cast<std::size_t>(file)] = piece;
}

void PlaceFirstEmpty(std::u16string& row, char16_t piece) {
  const std::size_t file = row.find(u'.');
  if (file != std::u16string::npos)
    row[file] = piece;
}

// Draws the pieces in an order that keeps each later rule satisfiable: the bishops first, on files
// of opposite parity and so on opposite colours, then the queen and the others. On eight files as
// on ten, exactly three files are left for the rooks and the king.
std::u16string RandomRow(int files, bool capablanca, const TChessRandomBelow& below) {
  std::u16string row(static_cast<std::size_t>(files), u'.');
  // The row is still empty here, so a file is certain to be found and can be used as an index
  // unchecked.
  const int bishop = RandomEmptyFile(row, -1, below);
  row[static_cast<std::size_t>(bishop)] = u'b';
  PlaceRandom(row, u'b', 1 - bishop % 2, below);
  const int queen = RandomEmptyFile(row, -1, below);
  row[static_cast<std::size_t>(queen)] = u'q';
  if (capablanca) {
    // This piece goes on the other parity than the queen; the bishops took one file of each
    // parity, so four of the five files of that parity are still free.
    PlaceRandom(row, u'a', 1 - queen % 2, below);
    PlaceRandom(row, u'c', -1, below);
  }
  PlaceRandom(row, u'n', -1, below);
  PlaceRandom(row, u'n', -1, below);
  // Filling the last three files from the left puts the king between the rooks: "bqnb.n.." becomes
  // "bqnbrnkr".
  PlaceFirstEmpty(row, u'r');
  PlaceFirstEmpty(row, u'k');
  PlaceFirstEmpty(row, u'r');
  return row;
}

// Splits "4/1/4/3/e2e4" at its slashes.
std::vector<std::u16string_view> SplitAtSlashes(std::u16string_view text) {
  // The parts are views into the caller's text, which must outlive them. Empty stretches are kept,
  // so an empty text gives one empty part.
  std::vector<std::u16string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = text.find(u'/', start);
    parts.push_back(text.substr(start, slash == std::u16string_view::npos ? slash : slash - start));
    if (slash == std::u16string_view::npos)
      return parts;
    start = slash + 1;
  }
}

// A small decimal number; -1 for anything else.
int SmallNumber(std::u16string_view text) {
  // Three digits at most, so the value stays within 999 and cannot overflow.
  if (text.empty() || text.size() > 3)
    return -1;
  int value = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9')
      return -1;
    value = value * 10 + (c - u'0');
  }
  return value;
}

bool OnBoard(TChessSquareAt at, int numCols, int numRows) {
  return at.X >= 0 && at.Y >= 0 && at.X < numCols && at.Y < numRows;
}

} // namespace

// Only the two random kinds call below; a kind not listed gets the ordinary row. The letters are
// lower case.
std::u16string ChessStartRow(std::int32_t kind, const TChessRandomBelow& below) {
  switch (kind) {
  case chess_kind_fischer_random:
    return RandomRow(8, false, below);
  case chess_kind_capablanca_random:
    return RandomRow(10, true, below);
  case chess_kind_gothic:
    return u"rnbqckabnr";
  case chess_kind_capablanca:
    return u"rnabqkbcnr";
  default:
    return u"rnbqkbnr";
  }
}

TChessBoardData ChessBoardFromCodes(std::span<const std::uint64_t> codes, int numCols,
                                    int numRows) {
  TChessBoardData board;
  // Cells outside the given columns and rows keep '#', which is how a board of eight files is
  // later told from one of ten.
  board.fill(u'#');
  const int files = std::clamp(numCols, 0, ChessMaxFiles);
  const int rows = std::clamp(numRows, 0, ChessMaxRanks);
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < files; ++x) {
      // The stride is the caller's full column count, not the clamped one, so rows stay aligned
      // even when surplus columns are skipped. A code past the end of the span reads as an empty
      // square.
      const std::size_t index = static_cast<std::size_t>(y) * static_cast<std::size_t>(numCols) +
                                static_cast<std::size_t>(x);
      const std::uint64_t code = index < codes.size() ? codes[index] : 0;
      char16_t cell = u'.';
      // Codes 1 to 8 are White's types in upper case, and higher ones are Black's, shifted by 8: 4
      // gives 'R' and 12 gives 'r'. Any other code leaves the square empty.
      if (code >= 1 && code <= 8)
        cell = static_cast<char16_t>(PieceLetterOf(static_cast<int>(code)) - u'a' + u'A');
      else if (code >= 9 && code <= ChessMaxBoardCode)
        cell = PieceLetterOf(static_cast<int>(code - 8));
      // Row 0 of the codes is the top of the board, rank index 7.
      board[static_cast<std::size_t>(ChessCell(x, 7 - y))] = cell;
    }
  }
  return board;
}

// The reverse of ChessBoardFromCodes, with the same top-down row order. It stops when the span is
// full, and writes 0 for squares beyond the largest board.
void ChessBoardToCodes(const TChessBoardData& board, int numCols, int numRows,
                       std::span<std::uint64_t> codes) {
  for (int y = 0; y < numRows; ++y) {
    for (int x = 0; x < numCols; ++x) {
      const std::size_t index = static_cast<std::size_t>(y) * static_cast<std::size_t>(numCols) +
                                static_cast<std::size_t>(x);
      if (index >= codes.size())
        return;
      const bool inside = x < ChessMaxFiles && y < ChessMaxRanks;
      codes[index] = inside ? BoardCodeOf(board[static_cast<std::size_t>(ChessCell(x, 7 - y))]) : 0;
    }
  }
}

// Only bit 0 survives from the previous word; everything else is rebuilt from the position.
std::uint64_t ChessStatusOf(const TChessPosition& position, std::uint64_t previous) {
  std::uint64_t status = previous & 1u;
  if (position.color)
    status |= std::uint64_t{1} << ChessStatusBlack;
  for (int i = 0; i < 4; ++i) {
    // Adding one turns "no right" (-1) into 0 and files 0 to 9 into 1 to 10, which fit four bits.
    // File 7 in entry 1 is stored as 8 shifted by 6, or 512.
    const auto entry =
        static_cast<std::uint64_t>(position.castling[static_cast<std::size_t>(i)] + 1);
    status |= (entry & 0xF) << (CastlingShift + 4 * i);
  }
  const int cell = chess::EnpassantCellOf(position.enpassant);
  if (cell >= 0)
    status |= (static_cast<std::uint64_t>(cell - 34) & 0xFF) << EnpassantShift;
  // The masks keep a large count from spilling into the neighbouring fields; a count of 4096 is
  // stored as 0.
  status |= (static_cast<std::uint64_t>(position.halfmove) & 0xFFF) << ChessStatusHalfmoveShift;
  status |= (static_cast<std::uint64_t>(position.fullmove) & 0xFFF) << FullmoveShift;
  status |= (static_cast<std::uint64_t>(position.lastCapture) & 0x1F)
            << ChessStatusLastCaptureShift;
  const std::pair<bool, int> flags[] = {
      {position.afterShortCastling, ChessStatusShortCastling},
      {position.afterLongCastling, ChessStatusLongCastling},
      {position.afterEnpassant, ChessStatusEnpassant},
      {position.isCheck, ChessStatusCheck},
      {position.afterTrans, ChessStatusPromotion},
  };
  for (const auto& [set, bit] : flags)
    if (set)
      status |= std::uint64_t{1} << bit;
  return status;
}

// The position's board must be filled before this call, because the number of files that bounds
// the castling and en passant squares is taken from it.
void ReadChessStatus(std::uint64_t status, TChessPosition& position) {
  const int files = FilesOf(position.board);
  position.color = ChessStatusBit(status, ChessStatusBlack);
  for (int i = 0; i < 4; ++i) {
    // A stored 0 comes back as -1, and so does a file the board lacks: 9 decodes to file 8, which
    // is dropped on eight files.
    const int file = static_cast<int>((status >> (CastlingShift + 4 * i)) & 0xF) - 1;
    position.castling[static_cast<std::size_t>(i)] = file < files ? file : -1;
  }
  position.enpassant = u"-";
  // Zero means no en passant square. A value that decodes to a cell off the board also leaves the
  // "-" set above.
  if (const int value = static_cast<int>((status >> EnpassantShift) & 0xFF); value > 0) {
    const int cell = value + 34;
    const int file = ChessFileOf(cell), rank = ChessRankOf(cell);
    if (file < files && rank < ChessMaxRanks)
      position.enpassant = SquareToStr(cell);
  }
  position.halfmove = ChessStatusHalfmove(status);
  position.fullmove = static_cast<std::int32_t>((status >> FullmoveShift) & 0xFFF);
  position.lastCapture = ChessStatusLastCapture(status);
  position.afterShortCastling = ChessStatusBit(status, ChessStatusShortCastling);
  position.afterLongCastling = ChessStatusBit(status, ChessStatusLongCastling);
  position.afterEnpassant = ChessStatusBit(status, ChessStatusEnpassant);
  position.isCheck = ChessStatusBit(status, ChessStatusCheck);
  position.afterTrans = ChessStatusBit(status, ChessStatusPromotion);
}

// Covers the board from the top rank down, the castling entries and the en passant text, with the
// side to move as a prefix. The move counts stay out, so the same position reached at another move
// number gets the same hash.
std::u16string ChessHash(const TChessPosition& position) {
  const int files = FilesOf(position.board);
  std::string text;
  text.reserve(static_cast<std::size_t>(files * ChessMaxRanks + 8));
  for (int rank = ChessMaxRanks - 1; rank >= 0; --rank)
    for (int file = 0; file < files; ++file)
      text.push_back(
          static_cast<char>(position.board[static_cast<std::size_t>(ChessCell(file, rank))]));
  // Shifted by one so that -1 becomes 'a' and file 0 becomes 'b', one character for each entry.
  for (std::int32_t entry : position.castling)
    text.push_back(static_cast<char>('a' + entry + 1));
  text += common::Utf16ToUtf8(position.enpassant);
  const std::string digest = common::Md5Hex(text);
  std::u16string hash = position.color ? u"b_" : u"w_";
  hash.append(digest.begin(), digest.end());
  return hash;
}

// Rows count from the top in the result: on eight rows "e2e4" goes from column 4, row 6 to column
// 4, row 4. Characters that are no square give coordinates outside the board and are refused by
// the bounds check.
std::optional<TChessMoveAt> DecodeChessMoveText(std::u16string_view text, int numCols,
                                                int numRows) {
  if (text.size() < 4)
    return std::nullopt;
  auto square = [&](std::size_t at) {
    const char16_t letter =
        text[at] >= u'A' && text[at] <= u'Z' ? text[at] - u'A' + u'a' : text[at];
    return TChessSquareAt{letter - u'a', numRows - (text[at + 1] - u'0')};
  };
  TChessMoveAt move{square(0), square(2), text.size() >= 5 ? PieceTypeOf(text[4]) : 0};
  if (!OnBoard(move.From, numCols, numRows) || !OnBoard(move.To, numCols, numRows))
    return std::nullopt;
  return move;
}

std::optional<TChessMoveAt> DecodeChessSearchResult(std::u16string_view text, int numCols,
                                                    int numRows) {
  const std::vector<std::u16string_view> parts = SplitAtSlashes(text);
  if (parts.size() < 5)
    return std::nullopt;
  // The numbers are file and rank from zero, with ranks counted from the bottom, so "4/1/4/3/e2e4"
  // gives the same rows 6 and 4 as the plain move text. The fifth part is read only for its
  // promotion letter.
  TChessMoveAt move{{SmallNumber(parts[0]), numRows - SmallNumber(parts[1]) - 1},
                    {SmallNumber(parts[2]), numRows - SmallNumber(parts[3]) - 1},
                    parts[4].size() >= 5 ? PieceTypeOf(parts[4][4]) : 0};
  if (SmallNumber(parts[1]) < 0 || SmallNumber(parts[3]) < 0 ||
      !OnBoard(move.From, numCols, numRows) || !OnBoard(move.To, numCols, numRows))
    return std::nullopt;
  return move;
}

// A pawn, a king or an unknown type gives 0, as none of them can be promoted to.
char16_t ChessPromotionLetter(int type) {
  return type >= cptKnight && type <= cptQueen ? PieceLetterOf(type) : 0;
}

std::u16string ChessPieceImageName(std::u16string_view set, std::uint64_t code) {
  // Indexed by type less one. Eight types share six pictures: the archbishop uses the bishop's and
  // the chancellor the queen's.
  static constexpr const char16_t* Files[] = {u"P.png", u"N.png", u"B.png", u"R.png",
                                              u"B.png", u"Q.png", u"Q.png", u"K.png"};
  if (code < 1 || code > ChessMaxBoardCode)
    return {};
  const bool white = code <= 8;
  const std::size_t type = static_cast<std::size_t>(white ? code : code - 8);
  std::u16string name = u"chess/";
  name += set;
  name += white ? u"/w" : u"/b";
  name += Files[type - 1];
  return name;
}

std::u16string ChessPieceCaption(std::uint64_t code, TChessCaptionTexts& texts) {
  static constexpr std::u16string_view Keys[] = {u"pawn",       u"knight",    u"bishop", u"rook",
                                                 u"archbishop", u"chancelor", u"queen",  u"king"};
  if (code < 1 || code > ChessMaxBoardCode)
    return {};
  const bool white = code <= 8;
  const int type = static_cast<int>(white ? code : code - 8);
  const std::u16string_view key = Keys[type - 1];
  // The gender is settled before the colour word is fetched, since that word may take a different
  // form to agree with the piece's name.
  const int gender = texts.Gender(key, type == cptPawn || type == cptRook ? 1 : 0);
  const std::u16string piece = texts.Text(key, 0);
  const std::u16string colour = texts.Text(white ? u"white" : u"black", gender);
  // Right-to-left languages get the piece first and the colour after it.
  if (texts.RightToLeft())
    return piece + u" " + colour;
  return colour + u" " + piece;
}

} // namespace qev::client
