// Chess encodings and texts, and the position routines that the UI thread calls: each works on
// the working form of gameEngine.chess.work.h, so both threads follow one set of rules.
#include "client/games/gameEngine.chess.h"

#include "client/games/gameEngine.chess.work.h"

#include <cstdlib>

namespace qev::client {

using chess::TChessMoveBuffer;
using chess::TChessUndo;
using chess::TChessWork;

// Converts chess pieces, squares and moves between their text, their board codes and the packed
// move value, and applies moves to a position. A board is an array of cells in which '#' lies
// outside the playing area, '.' is an empty square, upper case letters are White's pieces and
// lower case ones Black's. The position routines copy the position into the working form, let the
// shared rules run on it and, where the position changes, copy the result back. Text moves pass
// through StrToSquare and StrToMove before DoMove checks and plays them.
TChessPieceType PieceTypeOf(char16_t letter) {
  switch (letter) {
  case u'A':
  case u'a':
    return cptArchbishop;
  case u'B':
  case u'b':
    return cptBishop;
  case u'C':
  case u'c':
    return cptChancelor;
  case u'K':
  case u'k':
    return cptKing;
  case u'N':
  case u'n':
    return cptKnight;
  case u'P':
  case u'p':
    return cptPawn;
  case u'Q':
  case u'q':
    return cptQueen;
  case u'R':
  case u'r':
    return cptRook;
  default:
    return cptNil;
  }
}

// The table is indexed by piece type, so its order must match the enum: type 1 gives 'p' and type
// 8 gives 'k'. The letter carries no colour, and a type outside 1 to 8 gives '.' instead of
// reading past the table.
char16_t PieceLetterOf(int type) {
  static constexpr char16_t Letters[] = u".pnbracqk";
  return type >= 1 && type <= 8 ? Letters[type] : u'.';
}

// White's codes are the bare piece types and Black's are the same plus 8, so type 1 is stored as 1
// for White and 9 for Black. Empty and off-board cells both become 0.
std::uint8_t BoardCodeOf(char16_t cell) {
  const int type = PieceTypeOf(cell);
  if (type == cptNil)
    return 0;
  return static_cast<std::uint8_t>(chess::IsBlackLetter(cell) ? type + 8 : type);
}

TChessBoardData EmptyChessBoard(int files) {
  TChessBoardData board;
  // Everything starts as off-board and only the playing squares are opened, so the cells around
  // them, and the files past the eighth on a narrow board, stay '#' and stop moves there.
  board.fill(u'#');
  for (int file = 0; file < files && file < 10; ++file)
    for (int rank = 0; rank < 8; ++rank)
      board[static_cast<std::size_t>(ChessCell(file, rank))] = u'.';
  return board;
}

std::u16string SquareToStr(int cell) {
  return {static_cast<char16_t>(u'a' + ChessFileOf(cell)),
          static_cast<char16_t>(u'1' + ChessRankOf(cell))};
}

// Only the first two characters are read, so a whole move such as "e2e4" yields its starting
// square; DoMoveStr relies on this. Files up to 'j' are accepted whatever the board's width, so
// being on this board is left to IsMoveOnBoard.
int StrToSquare(std::u16string_view name) {
  if (name.size() < 2 || name[0] < u'a' || name[0] > u'j' || name[1] < u'1' || name[1] > u'8')
    return -1;
  return ChessCell(name[0] - u'a', name[1] - u'1');
}

std::u16string MoveToStr(TChessMove move) {
  static constexpr char16_t Promotions[] = u"??nbracq";
  std::u16string text = SquareToStr(ChessMoveFrom(move)) + SquareToStr(ChessMoveTo(move));
  // Only knight to queen can be promoted to, and the range check also keeps the index inside
  // Promotions, whose first two places are fillers.
  const int promotion = ChessMovePromotion(move);
  if (promotion >= cptKnight && promotion <= cptQueen)
    text += Promotions[promotion];
  return text;
}

// Puts the zero-based file and rank of both squares before the plain text, each followed by a
// slash: e2e4 becomes "4/1/4/3/e2e4".
std::u16string MoveToStrWithCoords(TChessMove move) {
  const int from = ChessMoveFrom(move);
  const int to = ChessMoveTo(move);
  std::u16string text;
  for (int number : {ChessFileOf(from), ChessRankOf(from), ChessFileOf(to), ChessRankOf(to)}) {
    for (char c : std::to_string(number))
      text += static_cast<char16_t>(c);
    text += u'/';
  }
  return text + MoveToStr(move);
}

// Returns 0 for text that names no two squares. A promotion is read only from text of exactly five
// characters, as in "e7e8q"; a fifth letter that is no promotion piece leaves the promotion at 0
// and the move still stands.
TChessMove StrToMove(std::u16string_view text) {
  if (text.size() < 4)
    return 0;
  const int from = StrToSquare(text.substr(0, 2));
  const int to = StrToSquare(text.substr(2, 2));
  if (from < 0 || to < 0)
    return 0;
  int promotion = 0;
  if (text.size() == 5) {
    switch (PieceTypeOf(text[4])) {
    case cptArchbishop:
    case cptBishop:
    case cptChancelor:
    case cptKnight:
    case cptQueen:
    case cptRook:
      promotion = PieceTypeOf(text[4]);
      break;
    default:
      break;
    }
  }
  return MakeChessMove(from, to, promotion);
}

bool IsMoveOnBoard(const TChessBoardData& board, TChessMove move) {
  for (int cell : {ChessMoveFrom(move), ChessMoveTo(move)}) {
    // The range test must come first, since it is what makes the array index valid for a move
    // value built by hand.
    if (cell < 0 || cell >= ChessBoardCells || board[static_cast<std::size_t>(cell)] == u'#')
      return false;
  }
  return true;
}

namespace {

TChessMoveList ToList(const TChessMoveBuffer& buffer) {
  return TChessMoveList(buffer.begin(), buffer.end());
}

} // namespace

TChessMoveList GenerateMoves(const TChessPosition& position, unsigned flags) {
  const TChessWork work = chess::ToWork(position);
  TChessMoveBuffer buffer;
  chess::Generate(work, flags, buffer);
  return ToList(buffer);
}

bool IsKingAttacked(const TChessPosition& position) {
  return chess::IsSideToMoveInCheck(chess::ToWork(position));
}

TChessMoveList GenerateLegalMoves(const TChessPosition& position) {
  TChessWork work = chess::ToWork(position);
  TChessMoveBuffer buffer;
  chess::GenerateLegal(work, buffer);
  return ToList(buffer);
}

void DoMove(TChessPosition& position, TChessMove move) {
  // A move whose cells lie off the board would write outside the squares (or past the array
  // for a hand-made value), so it is not applied.
  if (!IsMoveOnBoard(position.board, move))
    return;
  TChessWork work = chess::ToWork(position);
  TChessUndo undo;
  chess::Make(work, move, undo);
  chess::FromWork(work, position);
  // Make has already passed the turn, so the flag tells whether the opponent of the side that just
  // moved now stands in check.
  position.isCheck = chess::IsSideToMoveInCheck(work);
}

void DoMoveStr(TChessPosition& position, std::u16string_view text) {
  // Castling is played as the king moving onto its own rook's square, while people also write the
  // king's target. Each left-hand text moves the king two or three files, farther than an ordinary
  // king step, so no plain move is caught: e1g1 becomes e1h1, and f1i1 on ten files becomes f1j1.
  static constexpr std::u16string_view KingTexts[][2] = {
      {u"e1g1", u"e1h1"}, {u"e1c1", u"e1a1"}, {u"f1i1", u"f1j1"}, {u"f1c1", u"f1a1"},
      {u"e8g8", u"e8h8"}, {u"e8c8", u"e8a8"}, {u"f8i8", u"f8j8"}, {u"f8c8", u"f8a8"},
  };
  const int from = StrToSquare(text);
  const char16_t piece = from < 0 ? u'#' : position.board[static_cast<std::size_t>(from)];
  if (piece == u'K' || piece == u'k') {
    const bool white = piece == u'K';
    for (const auto& [said, meant] : KingTexts) {
      if ((said[1] == u'1') == white && text == said) {
        text = meant;
        break;
      }
    }
  }
  DoMove(position, StrToMove(text));
}

// The sign follows the side to move: a balance of 5 is returned as 5 with White to move and as -5
// with Black to move.
std::int32_t EvaluateMaterial(const TChessPosition& position) {
  const std::int32_t balance = chess::MaterialBalance(position.board);
  return position.color ? -balance : balance;
}

namespace {

// One side's two entries; `letters` are that side's file letters and the letters of the king
// and queen sides ("ABCDEFGHIJKQ" or "abcdefghijkq").
void ReadCastlingSide(TChessPosition& position, std::u16string_view text, bool black) {
  const std::u16string_view letters = black ? u"abcdefghijkq" : u"ABCDEFGHIJKQ";
  if (text.find_first_of(letters) == std::u16string_view::npos)
    return;
  const int rank = black ? 7 : 0;
  const char16_t king = black ? u'k' : u'K';
  const char16_t rook = black ? u'r' : u'R';
  const char16_t firstFile = black ? u'a' : u'A';
  const auto at = [&](int file) {
    return position.board[static_cast<std::size_t>(ChessCell(file, rank))];
  };
  int kingFile = -1;
  for (int file = 0; file < 10 && kingFile < 0; ++file)
    if (at(file) == king)
      kingFile = file;
  if (kingFile < 0)
    return;

  // The named file of a side: the first file letter of the text on that side of the king.
  const auto namedFile = [&](bool right) {
    for (char16_t c : text) {
      // Letters of the other case and the side letters fall outside 0 to 9, so one text serves
      // both colours: 'H' - 'A' is 7, a file, but 'K' - 'A' is 10 and is passed over.
      const int file = c - firstFile;
      if (file >= 0 && file < 10 && (right ? file > kingFile : file < kingFile))
        return file;
    }
    return -1;
  };
  const auto closestRook = [&](int step) {
    for (int file = kingFile + step; file >= 0 && file < 10; file += step)
      if (at(file) == rook)
        return file;
    return -1;
  };
  const auto rookOn = [&](int file) { return file >= 0 && at(file) == rook ? file : -1; };

  // White's entries are 0 and 1, Black's 2 and 3, king side first; each holds a rook's file or -1.
  // A side letter wins over a file letter. With the king on e1 and rooks on a1 and h1, "KQ" gives
  // 7 and 0, as does "HA".
  const std::size_t entry = black ? 2 : 0;
  const bool shortLetter = text.find(black ? u'k' : u'K') != std::u16string_view::npos;
  position.castling[entry] = shortLetter ? closestRook(+1) : rookOn(namedFile(true));
  const bool longLetter = text.find(black ? u'q' : u'Q') != std::u16string_view::npos;
  position.castling[entry + 1] = longLetter ? closestRook(-1) : rookOn(namedFile(false));
}

} // namespace

void SetCastlingFromText(TChessPosition& position, std::u16string_view text) {
  // The reset must come first, because ReadCastlingSide leaves its entries alone when the text has
  // no letter for that side or its king is not on the home rank. The board must be filled before
  // this call.
  position.castling = {-1, -1, -1, -1};
  ReadCastlingSide(position, text, false);
  ReadCastlingSide(position, text, true);
}

} // namespace qev::client
