// Move generation, the attack test, legal moves and making moves in place. The generator visits
// squares and directions in the one order the game's scripts and the search rely on; the speed
// comes from making and taking back moves and from testing attacks backwards from the king.
#include "client/games/gameEngine.chess.work.h"

#include <bit>
#include <cstdlib>

namespace qev::client::chess {

namespace {

// Generates, tests and plays chess moves on a TChessWork, a working copy of a position that also
// keeps a set of occupied cells for each side. ToWork builds it and FromWork writes it back. Make
// plays a move and fills a TChessUndo, from which Unmake restores the work, so moves are taken
// back in reverse order. GenerateLegal filters the output of Generate with IsCellAttacked and the
// pins, so that many moves need not be played to be judged. Board and cell sets belong together:
// Generator finds pieces through the sets, the attack test reads the board.
constexpr int WhitePawnSteps[] = {+1, -14, +16};
// A rank counts 1 and a file 15, so -14 is one file down and one rank up. Entry 0 is the forward
// step, entries 1 and 2 are the captures; Pawn relies on these places.
constexpr int BlackPawnSteps[] = {-1, +14, -16};
constexpr int Orthogonal[] = {-15, +1, +15, -1};
// +29 is two files up and one rank down. The extremes stay inside the 210 cells: 35 - 31 = 4 from
// the first square and 177 + 31 = 208 from the last.
constexpr int Knight[] = {-17, -31, -29, -13, +17, +31, +29, +13};
constexpr int Diagonal[] = {-16, -14, +16, +14};

constexpr int FirstSquare = ChessCell(0, 0);
// Loops between these two also pass '#' cells, between the files and in files 8 and 9 of a smaller
// board; those count as no piece.
constexpr int LastSquare = ChessCell(9, 7);

// Indexed by TChessPieceType, so the order must follow that enum. A king counts 0 and leaves the
// balance as it is.
constexpr std::int32_t PieceValues[] = {0, 100, 300, 325, 500, 700, 850, 900, 0};

// Ways a piece attacks, by letter, so that the backward attack test reads one table.
enum : std::uint8_t {
  AttackKnightStep = 1,
  AttackDiagonal = 2,
  AttackOrthogonal = 4,
  AttackKing = 8,
  AttackPawn = 16,
};

constexpr std::uint8_t AttackWaysOf(char16_t letter) {
  // Setting bit 0x20 turns a capital into its small letter, so both colours share a case. '.' and
  // '#' have that bit already and reach the default.
  switch (letter | 0x20) {
  case u'p':
    return AttackPawn;
  case u'n':
    return AttackKnightStep;
  case u'b':
    return AttackDiagonal;
  case u'r':
    return AttackOrthogonal;
  case u'a':
    return AttackKnightStep | AttackDiagonal;
  case u'c':
    return AttackKnightStep | AttackOrthogonal;
  case u'q':
    return AttackDiagonal | AttackOrthogonal;
  case u'k':
    return AttackKing;
  default:
    return 0;
  }
}

// Attack ways of a cell's content for each side: [0] white, [1] black.
struct TAttackTable {
  // Row 0 is filled for capitals and row 1 for small letters, so one lookup tests colour and kind
  // of attack together: for 'q', row 0 gives 0 and row 1 gives 2 + 4 = 6.
  std::uint8_t ways[2][128] = {};
  constexpr TAttackTable() {
    for (char16_t c = u'A'; c <= u'Z'; ++c)
      ways[0][c] = AttackWaysOf(c);
    for (char16_t c = u'a'; c <= u'z'; ++c)
      ways[1][c] = AttackWaysOf(c);
  }
};
constexpr TAttackTable AttackTable;

// Piece types and board codes by letter, read in the hot loops instead of a switch.
struct TLetterTable {
  std::uint8_t type[128] = {};
  std::uint8_t code[128] = {};
  constexpr TLetterTable() {
    // The letters stand in the order of TChessPieceType from cptPawn on. 'q' has index 6: type 7
    // in either case, code 7 for 'Q' and 6 + 9 = 15 for 'q'.
    constexpr char16_t Letters[] = u"pnbracqk";
    for (int i = 0; i < 8; ++i) {
      type[Letters[i]] = type[Letters[i] - 0x20] = static_cast<std::uint8_t>(i + 1);
      code[Letters[i] - 0x20] = static_cast<std::uint8_t>(i + 1);
      code[Letters[i]] = static_cast<std::uint8_t>(i + 9);
    }
  }
};
constexpr TLetterTable LetterTable;

// The bound keeps a content of 128 or more from reading past the table; it counts as no piece.
inline int TypeOf(char16_t c) {
  return c < 128 ? LetterTable.type[c] : 0;
}
inline std::uint8_t CodeOf(char16_t c) {
  return c < 128 ? LetterTable.code[c] : 0;
}

inline std::uint8_t WaysOf(char16_t c, bool black) {
  return c < 128 ? AttackTable.ways[black ? 1 : 0][c] : 0;
}

// Positive for White and negative for Black, whoever is to move.
inline std::int32_t SignedValueOf(char16_t c) {
  const int type = TypeOf(c);
  if (IsWhiteLetter(c))
    return PieceValues[type];
  if (IsBlackLetter(c))
    return -PieceValues[type];
  return 0;
}

// Writes the pseudo-legal moves of the side to move into a buffer. It holds references to the work
// and the buffer, so both must outlive it, and the work must not change while Run is going.
class Generator {
public:
  Generator(const TChessWork& work, unsigned flags, TChessMoveBuffer& out)
      : fWork(work), fBoard(work.board), fBlack(work.state.color),
        fAttackMode((flags & cgfAttackMode) != 0), fCastling((flags & cgfCastling) != 0),
        fOut(out) {}

  void Run() {
    const TChessCellSet& own = fWork.pieces[fBlack ? 1 : 0];
    for (std::size_t word = 0; word < own.size(); ++word) {
      // Takes the lowest set bit first and then drops it with bits & (bits - 1), so cells come in
      // rising order: a1 to a8, then b1 to b8. This is the outer part of the generation order.
      for (std::uint64_t bits = own[word]; bits != 0; bits &= bits - 1)
        Piece(static_cast<int>(word * 64) + std::countr_zero(bits));
    }
  }

private:
  void Piece(int cell) {
    const char16_t piece = fBoard[static_cast<std::size_t>(cell)];
    if (!IsOwn(piece))
      return;
    switch (TypeOf(piece)) {
    case cptPawn:
      Pawn(cell);
      break;
    case cptKnight:
      Steps(cell, Knight, false);
      break;
    case cptBishop:
      Steps(cell, Diagonal, true);
      break;
    case cptRook:
      Steps(cell, Orthogonal, true);
      break;
    case cptArchbishop:
      // Leaps come before slides here, while the chancellor below slides first. Swapping the calls
      // would change the generation order.
      Steps(cell, Knight, false);
      Steps(cell, Diagonal, true);
      break;
    case cptChancelor:
      Steps(cell, Orthogonal, true);
      Steps(cell, Knight, false);
      break;
    case cptQueen:
      Steps(cell, Orthogonal, true);
      Steps(cell, Diagonal, true);
      break;
    case cptKing:
      // Counts the kings and keeps the cell of the last one found, which GenerateLegal uses when
      // the count is 1.
      ++fOut.kings;
      fOut.kingCell = cell;
      Steps(cell, Orthogonal, false);
      Steps(cell, Diagonal, false);
      if (fCastling)
        Castlings(cell);
      break;
    default:
      break;
    }
  }

  bool IsOwn(char16_t c) const { return fBlack ? IsBlackLetter(c) : IsWhiteLetter(c); }
  bool IsOther(char16_t c) const { return fBlack ? IsWhiteLetter(c) : IsBlackLetter(c); }
  char16_t At(int cell) const { return fBoard[static_cast<std::size_t>(cell)]; }

  template <std::size_t N> void Steps(int from, const int (&offsets)[N], bool slide) {
    for (int offset : offsets) {
      for (int to = from + offset;; to += offset) {
        const char16_t c = At(to);
        // The '#' border ends a ray, so no file or rank test is needed. A piece of the other side
        // is added as a capture and ends the ray after that.
        if (c == u'#' || IsOwn(c))
          break;
        fOut.Add(MakeChessMove(from, to));
        if (c != u'.' || !slide)
          break;
      }
    }
  }

  void PawnMove(int from, int to) {
    const int rank = ChessRankOf(to);
    if (rank != 0 && rank != 7) {
      fOut.Add(MakeChessMove(from, to));
      return;
    }
    // A pawn move to the last rank gives five entries, or seven with extendedPieces: the typed
    // ones first, the one without a type last.
    for (int type : {cptQueen, cptKnight, cptBishop, cptRook})
      fOut.Add(MakeChessMove(from, to, type));
    if (fWork.extendedPieces) {
      fOut.Add(MakeChessMove(from, to, cptArchbishop));
      fOut.Add(MakeChessMove(from, to, cptChancelor));
    }
    fOut.Add(MakeChessMove(from, to));
  }

  void Pawn(int from) {
    const int* steps = fBlack ? BlackPawnSteps : WhitePawnSteps;
    if (!fAttackMode) {
      const int forward = from + steps[0];
      if (At(forward) == u'.') {
        PawnMove(from, forward);
        // The double step sits inside the test of the first cell because both cells must be empty.
        if (ChessRankOf(from) == (fBlack ? 6 : 1) && At(forward + steps[0]) == u'.')
          PawnMove(from, forward + steps[0]);
      }
    }
    for (int i = 1; i < 3; ++i) {
      const int to = from + steps[i];
      const char16_t c = At(to);
      // enpassantCell is -1 when there is none, which matches no cell. A '#' cell fails both
      // halves of the test.
      if (IsOther(c) || (c == u'.' && (to == fWork.state.enpassantCell || fAttackMode)))
        PawnMove(from, to);
    }
  }

  // The squares the king passes must not be attacked: its own square and those up to, not
  // including, its destination (the destination itself is left to the legal-move test). A
  // king already on its destination file checks its own square only.
  bool PathAttacked(int rank, int kingFile, int kingTarget) const {
    const int step = kingTarget > kingFile ? 1 : -1;
    for (int file = kingFile;; file += step) {
      // A square holding a piece of the other side is no destination of its moves.
      const int cell = ChessCell(file, rank);
      if (!IsOther(At(cell)) && IsCellAttacked(fBoard, cell, !fBlack))
        return true;
      // Leaves before the destination is tested: from file 4 to 6 the loop looks at 4 and 5, from
      // file 4 to 2 at 4 and 3.
      if (file == kingTarget || file + step == kingTarget)
        return false;
    }
  }

  // The king and the castling rook are passed over, since they may stand in each other's way in a
  // Fischer random start.
  bool RangeEmpty(int rank, int first, int last, int kingFile, int rookFile) const {
    for (int file = first; file <= last; ++file) {
      if (file != kingFile && file != rookFile && At(ChessCell(file, rank)) != u'.')
        return false;
    }
    return true;
  }

  // A castling is coded as the king taking its own rook, the form that Make and GenerateLegal
  // recognise. The king's target could not mark it, as a king that starts near that file moves one
  // square or none.
  void Castlings(int king) {
    const int rank = ChessRankOf(king);
    const int kingFile = ChessFileOf(king);
    const std::size_t entry = fBlack ? 2 : 0;
    const int shortRook = fWork.state.castling[entry];
    if (shortRook != -1) {
      const int kingTarget = fWork.tenFiles ? 8 : 6;
      const int rookTarget = fWork.tenFiles ? 7 : 5;
      // The range covers the paths of both pieces. On eight files, king 4 and rook 7 give min(5,
      // 4) = 4 to max(7, 6) = 7, so files 5 and 6 must be empty; with the king on 6 the range is 5
      // to 7 and file 5 must be empty.
      if (RangeEmpty(rank, std::min(rookTarget, kingFile), std::max(shortRook, kingTarget),
                     kingFile, shortRook) &&
          !PathAttacked(rank, kingFile, kingTarget))
        fOut.Add(MakeChessMove(king, ChessCell(shortRook, rank)));
    }
    // The king ends on file 2 and the rook on file 3 for both board widths. King 4 and rook 0 give
    // the range 0 to 4, so file 1 must be empty too, though the king does not cross it.
    const int longRook = fWork.state.castling[entry + 1];
    if (longRook != -1) {
      if (RangeEmpty(rank, std::min(longRook, 2), std::max(kingFile, 3), kingFile, longRook) &&
          !PathAttacked(rank, kingFile, 2))
        fOut.Add(MakeChessMove(king, ChessCell(longRook, rank)));
    }
  }

  const TChessWork& fWork;
  const TChessBoardData& fBoard;
  const bool fBlack;
  const bool fAttackMode;
  const bool fCastling;
  TChessMoveBuffer& fOut;
};

// Puts a content into a cell and keeps the sides' cell sets.
void PutCell(TChessWork& work, int cell, char16_t content) {
  char16_t& slot = work.board[static_cast<std::size_t>(cell)];
  const auto word = static_cast<std::size_t>(cell >> 6);
  const std::uint64_t bit = std::uint64_t{1} << (cell & 63);
  // Both bits are cleared first because a capture can hand the cell from one side to the other.
  // Cell 98, for example, is bit 34 of word 1.
  work.pieces[0][word] &= ~bit;
  work.pieces[1][word] &= ~bit;
  if (IsWhiteLetter(content))
    work.pieces[0][word] |= bit;
  else if (IsBlackLetter(content))
    work.pieces[1][word] |= bit;
  slot = content;
}

// Logs the old content before writing the new one. Make needs at most four entries for a move, in
// a castling; an en-passant capture takes three.
void SetCell(TChessWork& work, TChessUndo& undo, int cell, char16_t content) {
  const auto index = static_cast<std::size_t>(undo.count++);
  undo.cells[index] = cell;
  undo.contents[index] = work.board[static_cast<std::size_t>(cell)];
  PutCell(work, cell, content);
}

void ClearRookRight(TChessCastling& castling, std::size_t entry, int file) {
  // A right is stored as its rook's file, so both entries of the side are compared. A lost right,
  // -1, matches no file.
  for (std::size_t i = entry; i < entry + 2; ++i)
    if (castling[i] == file)
      castling[i] = -1;
}

} // namespace

// A text that is not two characters long, such as "-", means no en-passant square.
int EnpassantCellOf(std::u16string_view name) {
  return name.size() == 2 ? StrToSquare(name) : -1;
}

TChessWork ToWork(const TChessPosition& position) {
  TChessWork work;
  work.board = position.board;
  work.extendedPieces = position.extendedPieces;
  work.tenFiles = IsTenFileBoard(position.board);
  // The board is already copied; putting each content again fills the cell sets, without which
  // Generator would find no piece.
  for (int cell = FirstSquare; cell <= LastSquare; ++cell)
    PutCell(work, cell, position.board[static_cast<std::size_t>(cell)]);
  TChessWorkState& state = work.state;
  state.color = position.color;
  state.castling = position.castling;
  state.enpassantCell = EnpassantCellOf(position.enpassant);
  state.halfmove = position.halfmove;
  state.fullmove = position.fullmove;
  state.afterShortCastling = position.afterShortCastling;
  state.afterLongCastling = position.afterLongCastling;
  state.afterEnpassant = position.afterEnpassant;
  state.afterTrans = position.afterTrans;
  state.lastCapture = position.lastCapture;
  return work;
}

void FromWork(const TChessWork& work, TChessPosition& position) {
  const TChessWorkState& state = work.state;
  // position.isCheck is not written here, so after a move it still tells of the earlier position
  // until the caller sets it.
  position.board = work.board;
  position.color = state.color;
  position.castling = state.castling;
  position.enpassant = state.enpassantCell < 0 ? u"-" : SquareToStr(state.enpassantCell);
  position.halfmove = state.halfmove;
  position.fullmove = state.fullmove;
  position.afterShortCastling = state.afterShortCastling;
  position.afterLongCastling = state.afterLongCastling;
  position.afterEnpassant = state.afterEnpassant;
  position.afterTrans = state.afterTrans;
  position.lastCapture = state.lastCapture;
  position.extendedPieces = work.extendedPieces;
}

void Generate(const TChessWork& work, unsigned flags, TChessMoveBuffer& out) {
  out.count = 0;
  out.kings = 0;
  out.kingCell = -1;
  Generator(work, flags, out).Run();
}

// Searches outward from the cell for pieces that could reach it. The cell's own content is not
// read, so it may be empty or hold either side's piece. It must be a square of the board, or the
// offsets could leave the array.
bool IsCellAttacked(const TChessBoardData& board, int cell, bool byBlack) {
  const auto at = [&](int c) { return board[static_cast<std::size_t>(c)]; };
  // A white pawn takes toward +16 and -14, so it attacks from cell - 16 and cell + 14.
  const int pawnFrom[2] = {byBlack ? cell - 14 : cell + 14, byBlack ? cell + 16 : cell - 16};
  for (int from : pawnFrom)
    if (WaysOf(at(from), byBlack) & AttackPawn)
      return true;
  for (int offset : Knight)
    if (WaysOf(at(cell + offset), byBlack) & AttackKnightStep)
      return true;
  const auto slides = [&](const int(&offsets)[4], std::uint8_t way) {
    for (int offset : offsets) {
      int from = cell + offset;
      // An enemy king counts on the neighbouring cell alone, so it is tested before the loop moves
      // on. The calls with both direction tables cover all eight neighbours.
      if (WaysOf(at(from), byBlack) & AttackKing)
        return true;
      while (at(from) == u'.')
        from += offset;
      if (WaysOf(at(from), byBlack) & way)
        return true;
    }
    return false;
  };
  return slides(Orthogonal, AttackOrthogonal) || slides(Diagonal, AttackDiagonal);
}

// Looks at each king of the side to move: one attacked king is enough, and a side without a king
// is not in check.
bool IsSideToMoveInCheck(const TChessWork& work) {
  const char16_t king = work.state.color ? u'k' : u'K';
  for (int cell = FirstSquare; cell <= LastSquare; ++cell) {
    if (work.board[static_cast<std::size_t>(cell)] == king &&
        IsCellAttacked(work.board, cell, !work.state.color))
      return true;
  }
  return false;
}

void Make(TChessWork& work, TChessMove move, TChessUndo& undo) {
  TChessWorkState& state = work.state;
  // The whole state is saved before anything changes, and SetCell logs the cells after that. Each
  // move still to be taken back needs its own undo, because a new call overwrites it.
  undo.state = state;
  undo.count = 0;
  const int from = ChessMoveFrom(move);
  const int to = ChessMoveTo(move);
  const int promotion = ChessMovePromotion(move);
  const bool black = state.color;
  const char16_t piece = work.board[static_cast<std::size_t>(from)];
  const char16_t target = work.board[static_cast<std::size_t>(to)];

  state.lastCapture = 0;
  state.afterShortCastling = state.afterLongCastling = false;
  state.afterEnpassant = state.afterTrans = false;

  if (piece == u'K') {
    state.castling[0] = state.castling[1] = -1;
  } else if (piece == u'k') {
    state.castling[2] = state.castling[3] = -1;
  }
  const auto clearRook = [&](char16_t c, int cell) {
    if (c == u'R' && ChessRankOf(cell) == 0)
      ClearRookRight(state.castling, 0, ChessFileOf(cell));
    else if (c == u'r' && ChessRankOf(cell) == 7)
      ClearRookRight(state.castling, 2, ChessFileOf(cell));
  };
  // A right ends when its rook leaves or is taken, so both cells are asked. A white rook going
  // from h1 to h8 and taking a rook there clears White's entry for file 7 and Black's as well.
  clearRook(piece, from);
  clearRook(target, to);

  if ((piece == u'K' && target == u'R') || (piece == u'k' && target == u'r')) {
    const int rank = ChessRankOf(from);
    // Both cells are emptied before either piece is placed, because targets and origins can
    // overlap. With king f1 and rook g1 on eight files the two swap places, and clearing
    // afterwards would wipe them out.
    SetCell(work, undo, from, u'.');
    SetCell(work, undo, to, u'.');
    const bool shortSide = ChessFileOf(to) > ChessFileOf(from);
    state.afterShortCastling = shortSide;
    state.afterLongCastling = !shortSide;
    const int kingFile = shortSide ? (work.tenFiles ? 8 : 6) : 2;
    const int rookFile = shortSide ? (work.tenFiles ? 7 : 5) : 3;
    SetCell(work, undo, ChessCell(kingFile, rank), piece);
    SetCell(work, undo, ChessCell(rookFile, rank), target);
    ++state.halfmove;
    if (black)
      ++state.fullmove;
    state.enpassantCell = -1;
    state.color = !black;
    return;
  }

  state.lastCapture = CodeOf(target);
  state.enpassantCell = -1;
  const bool pawn = piece == u'P' || piece == u'p';
  if (pawn) {
    // A pawn that changes file onto an empty cell takes en passant, and the taken pawn stands
    // beside its start. From e5 (99) to d6 (85) the emptied cell is file 3, rank 4, which is d5
    // (84).
    if (ChessFileOf(to) != ChessFileOf(from) && target == u'.') {
      state.afterEnpassant = true;
      const int taken = ChessCell(ChessFileOf(to), ChessRankOf(from));
      const char16_t takenPiece = work.board[static_cast<std::size_t>(taken)];
      if (takenPiece != u'.')
        state.lastCapture = CodeOf(takenPiece);
      SetCell(work, undo, taken, u'.');
    }
    // Every double step sets the cell passed over, whether or not a pawn can take there: e2 to e4
    // is 96 to 98 and gives 97, e3.
    if (piece == u'P' && to == from + 2)
      state.enpassantCell = from + 1;
    else if (piece == u'p' && to == from - 2)
      state.enpassantCell = from - 1;
  }
  // Captures and pawn moves restart the count. An en-passant capture has an empty target and
  // restarts it as a pawn move.
  state.halfmove = pawn || target != u'.' ? 0 : state.halfmove + 1;
  if (black)
    ++state.fullmove;
  char16_t placed = piece;
  // A type outside 2 to 7 leaves the piece as it was. PieceLetterOf gives the small letter, which
  // is shifted to the capital for White.
  if (promotion >= cptKnight && promotion <= cptQueen) {
    state.afterTrans = true;
    placed = PieceLetterOf(promotion);
    if (!black)
      placed = static_cast<char16_t>(placed - u'a' + u'A');
  }
  SetCell(work, undo, to, placed);
  SetCell(work, undo, from, u'.');
  state.color = !black;
}

void Unmake(TChessWork& work, const TChessUndo& undo) {
  // Goes backwards because a castling can log one cell twice; the older entry holds the original
  // content and must be written last.
  for (int i = undo.count - 1; i >= 0; --i) {
    const auto index = static_cast<std::size_t>(i);
    PutCell(work, undo.cells[index], undo.contents[index]);
  }
  work.state = undo.state;
}

namespace {

// The own pieces that stand alone between the king and a slider of the other side that moves
// along that line: moving one of them off the line could expose the king.
struct TPins {
  // FindPins adds at most one cell for each of the eight rays, so the array cannot overflow.
  std::array<int, 8> cells{};
  int count = 0;

  bool Holds(int cell) const {
    for (int i = 0; i < count; ++i)
      if (cells[static_cast<std::size_t>(i)] == cell)
        return true;
    return false;
  }
};

TPins FindPins(const TChessBoardData& board, int king, bool black) {
  TPins pins;
  const auto at = [&](int c) { return board[static_cast<std::size_t>(c)]; };
  const auto scan = [&](const int(&offsets)[4], std::uint8_t way) {
    for (int offset : offsets) {
      int cell = king + offset;
      while (at(cell) == u'.')
        cell += offset;
      // The first piece on the ray must be an own one; an enemy piece or the border ends the
      // search there. With a white king on e1, a rook on e3 and a black queen on e8, the rook's
      // cell is noted.
      if (!(black ? IsBlackLetter(at(cell)) : IsWhiteLetter(at(cell))))
        continue;
      int beyond = cell + offset;
      while (at(beyond) == u'.')
        beyond += offset;
      // The slider must move along this kind of line: a bishop beyond on a file pins nothing.
      if (WaysOf(at(beyond), !black) & way)
        pins.cells[static_cast<std::size_t>(pins.count++)] = cell;
    }
  };
  scan(Orthogonal, AttackOrthogonal);
  scan(Diagonal, AttackDiagonal);
  return pins;
}

} // namespace

// Changes the work while testing and leaves it as it was on return, so the caller must not share
// it during the call.
void GenerateLegal(TChessWork& work, TChessMoveBuffer& out) {
  // The pseudo-legal moves are generated into `out` and the legal ones kept in place.
  Generate(work, cgfCastling, out);
  const bool black = work.state.color;
  const char16_t king = black ? u'k' : u'K';
  const char16_t rook = black ? u'r' : u'R';
  const int kings = out.kings;
  const int kingCell = out.kingCell;
  // Without a king nothing can be exposed, and all pseudo-legal moves stay in the buffer.
  if (kings == 0)
    return;
  // With one king that is not in check, only a move of the king, an en-passant capture (it
  // empties two squares) or a move of a pinned piece can expose it.
  const bool quick = kings == 1 && !IsCellAttacked(work.board, kingCell, !black);
  const TPins pins = quick ? FindPins(work.board, kingCell, black) : TPins();
  TChessUndo undo;
  const int generated = out.count;
  // Restarting the count lets Add overwrite the same array. At most one move is added for each one
  // read, so writing never overtakes reading.
  out.count = 0;
  for (int index = 0; index < generated; ++index) {
    const TChessMove move = out.moves[static_cast<std::size_t>(index)];
    const int from = ChessMoveFrom(move);
    const int to = ChessMoveTo(move);
    char16_t& piece = work.board[static_cast<std::size_t>(from)];
    const char16_t target = work.board[static_cast<std::size_t>(to)];
    if (kings == 1 && piece == king && target != rook) {
      // The king steps: its destination must not be attacked once it has left its square.
      piece = u'.';
      // The king is lifted so that it does not shield its own destination: checked by a rook along
      // the rank, it may not step away on that same line. The cell sets are left alone, as this
      // test reads the board only.
      const bool attacked = IsCellAttacked(work.board, to, !black);
      piece = king;
      if (!attacked)
        out.Add(move);
      continue;
    }
    // A pinned piece is not refused but played out below, since it may move along its line. An
    // en-passant capture is played out because two pawns leave the same rank at once and can open
    // it to a rook.
    if (quick && piece != king && !pins.Holds(from) &&
        !((piece == u'P' || piece == u'p') && to == work.state.enpassantCell)) {
      out.Add(move);
      continue;
    }
    // Copied because `piece` refers to the board cell, which Make changes.
    const char16_t moved = piece;
    Make(work, move, undo);
    bool attacked = false;
    if (kings == 1) {
      int now = kingCell;
      // A king's move that gets this far is a castling, whose destination cell is the rook's, so
      // the king's new cell is worked out from the side it castled to.
      if (moved == king)
        now = ChessCell(work.state.afterShortCastling ? (work.tenFiles ? 8 : 6) : 2,
                        ChessRankOf(kingCell));
      // `black` was read before Make turned state.color, so !black still means the opponent.
      attacked = IsCellAttacked(work.board, now, !black);
    } else {
      // With several kings, a move is dropped when any of them could be taken after it.
      for (int cell = FirstSquare; cell <= LastSquare && !attacked; ++cell)
        attacked = work.board[static_cast<std::size_t>(cell)] == king &&
                   IsCellAttacked(work.board, cell, !black);
    }
    Unmake(work, undo);
    if (!attacked)
      out.Add(move);
  }
}

// The sum is White's material minus Black's, not the view of the side to move.
std::int32_t MaterialBalance(const TChessBoardData& board) {
  std::int32_t balance = 0;
  for (int cell = FirstSquare; cell <= LastSquare; ++cell)
    balance += SignedValueOf(board[static_cast<std::size_t>(cell)]);
  return balance;
}

// Gives the balance after a move without playing it; `work` must still be the position before the
// move. A castling is sorted out first, or the own rook on the target cell would be counted as
// lost.
std::int32_t MaterialBalanceAfter(const TChessWork& work, std::int32_t balance, TChessMove move) {
  const int from = ChessMoveFrom(move);
  const int to = ChessMoveTo(move);
  const char16_t piece = work.board[static_cast<std::size_t>(from)];
  const char16_t target = work.board[static_cast<std::size_t>(to)];
  if ((piece == u'K' && target == u'R') || (piece == u'k' && target == u'r'))
    return balance;
  // Taking a black piece adds its value, as that is negative here. From balance 0, a white pawn
  // that takes a queen and becomes a queen gives 0 + 900 - 100 + 900 = 1700.
  balance -= SignedValueOf(target);
  if ((piece == u'P' || piece == u'p') && ChessFileOf(to) != ChessFileOf(from) && target == u'.')
    balance -= SignedValueOf(
        work.board[static_cast<std::size_t>(ChessCell(ChessFileOf(to), ChessRankOf(from)))]);
  const int promotion = ChessMovePromotion(move);
  if (promotion >= cptKnight && promotion <= cptQueen) {
    // The new piece takes the colour of the side to move, as Make places it.
    balance -= SignedValueOf(piece);
    balance += work.state.color ? -PieceValues[promotion] : PieceValues[promotion];
  }
  return balance;
}

} // namespace qev::client::chess
