// The plain form of the chess rules and search: every step as the rules state it, with copies,
// texts and full generations, so that a fault of the fast form shows as a difference.
#include "tests/client/games/chess_reference.h"

#include "client/games/gameEngine.chess.endings.h"
#include "client/games/gameEngine.chess.search.h"

#include <algorithm>
#include <cstdlib>

namespace qev::client::reference {

namespace {

// Cells are numbered along the files: one rank up is +1 and one file to the right is +15. For
// pawns the first entry is the step ahead and the other two are the captures: -14 is one file left
// and one rank up, +16 one file right and one rank up.
const std::vector<int> WhitePawn = {+1, -14, +16};
const std::vector<int> BlackPawn = {-1, +14, -16};
const std::vector<int> Orthogonal = {-15, +1, +15, -1};
// Two ranks and one file, or one rank and two files: +17 is 15 + 2, +31 is 30 + 1, -13 is -15 + 2.
const std::vector<int> Knight = {-17, -31, -29, -13, +17, +31, +29, +13};
const std::vector<int> Diagonal = {-16, -14, +16, +14};

bool IsUpper(char16_t c) {
  return c >= u'A' && c <= u'Z';
}
bool IsLower(char16_t c) {
  return c >= u'a' && c <= u'z';
}

// Generates the moves of the side `p.color` without asking whether its own king is left attacked;
// GenerateLegalMoves asks that afterwards. The position is held by reference and has to outlive
// the generator.
struct Gen {
  const TChessPosition& p;
  bool attackMode;
  TChessMoveList moves;

  // An empty square '.' and the border '#' are not letters, so they belong to neither side.
  bool Own(char16_t c) const { return p.color ? IsLower(c) : IsUpper(c); }
  bool Other(char16_t c) const { return p.color ? IsUpper(c) : IsLower(c); }

  void Walk(int from, const std::vector<int>& offsets, bool slide) {
    for (int offset : offsets) {
      int to = from;
      while (true) {
        to += offset;
        // The square is read before it is tested, so the board needs a border wide enough for a
        // knight's jump from any edge square.
        char16_t c = p.board[to];
        if (c == u'#')
          break;
        if (Own(c))
          break;
        moves.push_back(MakeChessMove(from, to));
        // A capture ends a slide as the border does; a piece that doesn't slide stops after one
        // step.
        if (!slide || c != u'.')
          break;
      }
    }
  }

  void AddPawn(int from, int to) {
    int rank = ChessRankOf(to);
    if (rank == 0 || rank == 7) {
      moves.push_back(MakeChessMove(from, to, cptQueen));
      moves.push_back(MakeChessMove(from, to, cptKnight));
      moves.push_back(MakeChessMove(from, to, cptBishop));
      moves.push_back(MakeChessMove(from, to, cptRook));
      if (p.extendedPieces) {
        moves.push_back(MakeChessMove(from, to, cptArchbishop));
        moves.push_back(MakeChessMove(from, to, cptChancelor));
      }
    }
    // The move that keeps the pawn comes after the promotions. BestMove drops it again on the last
    // rank.
    moves.push_back(MakeChessMove(from, to));
  }

  void Pawn(int from) {
    const std::vector<int>& table = p.color ? BlackPawn : WhitePawn;
    // Steps ahead are left out in attack mode because a pawn does not attack the square in front
    // of it.
    if (!attackMode) {
      if (p.board[from + table[0]] == u'.') {
        AddPawn(from, from + table[0]);
        int startRank = p.color ? 6 : 1;
        // The double step is tested inside the single one, so a pawn can't jump over a piece.
        if (ChessRankOf(from) == startRank && p.board[from + 2 * table[0]] == u'.')
          AddPawn(from, from + 2 * table[0]);
      }
    }
    for (int i = 1; i <= 2; ++i) {
      int to = from + table[i];
      char16_t c = p.board[to];
      // An empty diagonal square counts when it is the en-passant square, or in attack mode, where
      // the question is which squares the pawn covers.
      if (Other(c) || (c == u'.' && SquareToStr(to) == p.enpassant) || (attackMode && c == u'.'))
        AddPawn(from, to);
    }
  }

  void Castling(int king) {
    int rank = ChessRankOf(king);
    bool ten = p.board[155] != u'#';
    // The attacked files of the king's rank.
    TChessPosition flipped = p;
    flipped.color = !p.color;
    Gen enemy{flipped, true, {}};
    // The enemy's run must leave castling out: otherwise its king would ask for this side's
    // attacks, which would ask for the enemy's again without end.
    enemy.Run(false);
    bool attacked[10] = {};
    for (TChessMove m : enemy.moves)
      if (ChessRankOf(ChessMoveTo(m)) == rank)
        attacked[ChessFileOf(ChessMoveTo(m))] = true;
    int K = ChessFileOf(king);
    // The king and the castling rook may stand within the span themselves, as both leave their
    // squares.
    auto emptyExcept = [&](int first, int last, int R) {
      for (int f = first; f <= last; ++f)
        if (f != K && f != R && p.board[ChessCell(f, rank)] != u'.')
          return false;
      return true;
    };
    // Tests the files from the king up to, but not including, its destination: from file 4 to 6
    // these are 4 and 5. An attack on the destination shows in GenerateLegalMoves, which tests the
    // king after the move. A king already on its destination is tested where it stands.
    auto pathSafe = [&](int KD) {
      if (K == KD)
        return !attacked[K];
      int step = KD > K ? 1 : -1;
      for (int f = K; f != KD; f += step)
        if (attacked[f])
          return false;
      return true;
    };
    int shortR = p.castling[p.color ? 2 : 0];
    if (shortR != -1) {
      int KD = ten ? 8 : 6, RD = ten ? 7 : 5;
      // The span covers the paths of both pieces. With king 4 and rook 7 on eight files it is 4 to
      // 7, so 5 and 6 must be empty. The move is written as the king taking its own rook, the form
      // DoMove recognises.
      if (emptyExcept(std::min(RD, K), std::max(shortR, KD), shortR) && pathSafe(KD))
        moves.push_back(MakeChessMove(king, ChessCell(shortR, rank)));
    }
    int longR = p.castling[p.color ? 3 : 1];
    if (longR != -1) {
      // With rook 0 and king 4 the span is 0 to 4, so file 1 must be empty too, although the king
      // never crosses it.
      if (emptyExcept(std::min(longR, 2), std::max(K, 3), longR) && pathSafe(2))
        moves.push_back(MakeChessMove(king, ChessCell(longR, rank)));
    }
  }

  void Run(bool castling) {
    // Ten files are scanned on each board; on eight files the last two hold '#', which Own
    // refuses. The scan order matters, because BestMove settles its last ties by the order of
    // generation.
    for (int f = 0; f < 10; ++f) {
      for (int r = 0; r < 8; ++r) {
        int cell = ChessCell(f, r);
        char16_t c = p.board[cell];
        if (!Own(c))
          continue;
        switch (PieceTypeOf(c)) {
        case cptPawn:
          Pawn(cell);
          break;
        case cptKnight:
          Walk(cell, Knight, false);
          break;
        case cptBishop:
          Walk(cell, Diagonal, true);
          break;
        case cptRook:
          Walk(cell, Orthogonal, true);
          break;
        case cptArchbishop:
          Walk(cell, Knight, false);
          Walk(cell, Diagonal, true);
          break;
        case cptChancelor:
          Walk(cell, Orthogonal, true);
          Walk(cell, Knight, false);
          break;
        case cptQueen:
          Walk(cell, Orthogonal, true);
          Walk(cell, Diagonal, true);
          break;
        case cptKing:
          Walk(cell, Orthogonal, false);
          Walk(cell, Diagonal, false);
          if (castling)
            Castling(cell);
          break;
        default:
          break;
        }
      }
    }
  }
};

// Indexed by PieceTypeOf. Score handles the taking of a king itself, before any material is
// counted.
const std::int32_t Values[] = {0, 100, 300, 325, 500, 700, 850, 900, 0};
const std::int32_t Top = 2147483647;
const std::int32_t Bottom = -2147483647 - 1;

} // namespace

TChessMoveList GenerateMoves(const TChessPosition& position, unsigned flags) {
  Gen gen{position, (flags & cgfAttackMode) != 0, {}};
  gen.Run((flags & cgfCastling) != 0);
  return gen.moves;
}

// Tells whether the king of the side to move is attacked: the other side is given the move, and
// any of its moves that lands on a king proves it. It can't land on its own king, as own pieces
// block. Ordinary pawn captures suffice, since the king's square is occupied.
bool IsKingAttacked(const TChessPosition& position) {
  TChessPosition copy = position;
  copy.color = !copy.color;
  for (TChessMove m : reference::GenerateMoves(copy, cgfNone)) {
    char16_t c = copy.board[ChessMoveTo(m)];
    if (c == u'K' || c == u'k')
      return true;
  }
  return false;
}

TChessMoveList GenerateLegalMoves(const TChessPosition& position) {
  TChessMoveList legal;
  for (TChessMove m : reference::GenerateMoves(position, cgfCastling)) {
    TChessPosition copy = position;
    reference::DoMove(copy, m);
    // DoMove has passed the turn on. It is handed back so that the test looks at the king of the
    // side that moved.
    copy.color = position.color;
    // The prefix is needed: the argument's type belongs to qev::client, so a plain call would also
    // find the client's function of that name.
    if (!reference::IsKingAttacked(copy))
      legal.push_back(m);
  }
  return legal;
}

// Plays the move without testing whether it is legal. Castling arrives as the king moving onto its
// own rook.
void DoMove(TChessPosition& p, TChessMove move) {
  int from = ChessMoveFrom(move), to = ChessMoveTo(move), promo = ChessMovePromotion(move);
  p.lastCapture = 0;
  p.afterShortCastling = p.afterLongCastling = p.afterEnpassant = p.afterTrans = false;
  p.isCheck = false;
  char16_t piece = p.board[from];
  char16_t target = p.board[to];
  if (piece == u'K') {
    p.castling[0] = -1;
    p.castling[1] = -1;
  }
  if (piece == u'k') {
    p.castling[2] = -1;
    p.castling[3] = -1;
  }
  // A rook that leaves its file ends the right tied to that file. With files 7 and 0 stored, a
  // rook leaving h1 clears slot 0 and keeps slot 1.
  if (piece == u'R' && ChessRankOf(from) == 0) {
    if (p.castling[0] == ChessFileOf(from))
      p.castling[0] = -1;
    if (p.castling[1] == ChessFileOf(from))
      p.castling[1] = -1;
  }
  // A captured rook ends the right as well; otherwise Castling would go on offering a move onto a
  // square the rook no longer holds.
  if (target == u'R' && ChessRankOf(to) == 0) {
    if (p.castling[0] == ChessFileOf(to))
      p.castling[0] = -1;
    if (p.castling[1] == ChessFileOf(to))
      p.castling[1] = -1;
  }
  if (piece == u'r' && ChessRankOf(from) == 7) {
    if (p.castling[2] == ChessFileOf(from))
      p.castling[2] = -1;
    if (p.castling[3] == ChessFileOf(from))
      p.castling[3] = -1;
  }
  if (target == u'r' && ChessRankOf(to) == 7) {
    if (p.castling[2] == ChessFileOf(to))
      p.castling[2] = -1;
    if (p.castling[3] == ChessFileOf(to))
      p.castling[3] = -1;
  }
  bool moverBlack = p.color;
  if ((piece == u'K' && target == u'R') || (piece == u'k' && target == u'r')) {
    int rank = ChessRankOf(from);
    bool ten = p.board[155] != u'#';
    // Both squares are emptied before either piece is placed, because one piece may land where the
    // other stood: a king on f1 and a rook on g1 change places.
    p.board[from] = u'.';
    p.board[to] = u'.';
    if (ChessFileOf(to) > ChessFileOf(from)) {
      p.afterShortCastling = true;
      p.board[ChessCell(ten ? 8 : 6, rank)] = piece;
      p.board[ChessCell(ten ? 7 : 5, rank)] = target;
    } else {
      p.afterLongCastling = true;
      p.board[ChessCell(2, rank)] = piece;
      p.board[ChessCell(3, rank)] = target;
    }
    p.halfmove++;
    if (moverBlack)
      p.fullmove++;
    p.enpassant = u"-";
  } else {
    if (target != u'.')
      p.lastCapture = BoardCodeOf(target);
    p.enpassant = u"-";
    bool pawn = piece == u'P' || piece == u'p';
    // A pawn that changes file onto an empty square captures en passant. The taken pawn stands on
    // the target's file and the mover's rank: e5 to d6 takes on d5.
    if (pawn && ChessFileOf(to) != ChessFileOf(from) && target == u'.') {
      p.afterEnpassant = true;
      int taken = ChessCell(ChessFileOf(to), ChessRankOf(from));
      if (p.board[taken] != u'.')
        p.lastCapture = BoardCodeOf(p.board[taken]);
      p.board[taken] = u'.';
    }
    // The square stepped over is noted after each double step, whether or not an enemy pawn can
    // use it: e2 to e4 gives "e3".
    if (piece == u'P' && ChessFileOf(to) == ChessFileOf(from) &&
        ChessRankOf(to) == ChessRankOf(from) + 2)
      p.enpassant = SquareToStr(from + 1);
    if (piece == u'p' && ChessFileOf(to) == ChessFileOf(from) &&
        ChessRankOf(to) == ChessRankOf(from) - 2)
      p.enpassant = SquareToStr(from - 1);
    if (pawn || target != u'.')
      p.halfmove = 0;
    else
      p.halfmove++;
    if (moverBlack)
      p.fullmove++;
    // A move without a promotion piece leaves the pawn standing on the last rank.
    if (promo >= 2 && promo <= 7) {
      p.afterTrans = true;
      char16_t letter = PieceLetterOf(promo);
      if (!moverBlack)
        letter = static_cast<char16_t>(letter - u'a' + u'A');
      p.board[to] = letter;
    } else {
      p.board[to] = piece;
    }
    p.board[from] = u'.';
  }
  p.color = !p.color;
  // The turn must already have passed, so that this is the check against the side now to move.
  p.isCheck = reference::IsKingAttacked(p);
}

std::int32_t EvaluateMaterial(const TChessPosition& p) {
  std::int32_t sum = 0;
  for (int f = 0; f < 10; ++f)
    for (int r = 0; r < 8; ++r) {
      char16_t c = p.board[ChessCell(f, r)];
      if (IsUpper(c))
        sum += Values[PieceTypeOf(c)];
      else if (IsLower(c))
        sum -= Values[PieceTypeOf(c)];
    }
  // The sum is white minus black, so it is negated when black is to move.
  return p.color ? -sum : sum;
}

namespace {

// The side to move has one king and pieces, no pawn; the other side one king and nothing else.
// `piece` becomes the letter of the only piece where a mate table knows the ending, else 0.
bool ChasesABareKing(const TChessPosition& P, char16_t& piece) {
  int ownKings = 0, own = 0, otherKings = 0, other = 0;
  piece = 0;
  for (int f = 0; f < 10; ++f)
    for (int r = 0; r < 8; ++r) {
      char16_t c = P.board[ChessCell(f, r)];
      bool mine = P.color ? IsLower(c) : IsUpper(c);
      bool theirs = P.color ? IsUpper(c) : IsLower(c);
      bool king = c == u'K' || c == u'k';
      if (mine && (c == u'P' || c == u'p'))
        return false;
      if (mine && king) {
        ownKings++;
      } else if (mine) {
        own++;
        piece = c;
      } else if (theirs && king)
        otherKings++;
      else if (theirs)
        other++;
    }
  // With more than one piece `piece` holds just the last one found, so it is cleared. The early
  // return above may leave it set; callers use it only after a true result.
  if (own != 1 || !chess::HasMateTable(piece))
    piece = 0;
  return ownKings == 1 && own > 0 && otherKings == 1 && other == 0;
}

int CellOf(const TChessPosition& P, char16_t piece) {
  for (int f = 0; f < 10; ++f)
    for (int r = 0; r < 8; ++r)
      if (P.board[ChessCell(f, r)] == piece)
        return ChessCell(f, r);
  return -1;
}

// The lone king's steps from the centre squares (d4, d5, e4, e5; on ten files e and f), and the
// steps between the kings.
std::int32_t Chase(const TChessPosition& P, bool moverBlack) {
  int lone = CellOf(P, moverBlack ? u'K' : u'k');
  int own = CellOf(P, moverBlack ? u'k' : u'K');
  int left = P.board[ChessCell(8, 0)] == u'#' ? 3 : 4;
  int f = ChessFileOf(lone), r = ChessRankOf(lone);
  // A lone king on h8 of eight files is 7 - 3 - 1 = 3 files and 7 - 4 = 3 ranks from the centre,
  // so `edge` is 6. With the other king on f6 `apart` is 4. The score grows as the lone king is
  // driven outwards and the other king comes nearer.
  int edge = (f <= left ? left - f : f - left - 1) + (r <= 3 ? 3 - r : r - 4);
  int apart = std::abs(f - ChessFileOf(own)) + std::abs(r - ChessRankOf(own));
  return ChessChaseEdgeWeight * edge - ChessChaseKingWeight * apart;
}

// With the one piece a mate table knows: how near the mate the lone king to move stands.
std::int32_t Mate(const TChessPosition& P, bool moverBlack, char16_t piece) {
  int lone = CellOf(P, moverBlack ? u'K' : u'k');
  int own = CellOf(P, moverBlack ? u'k' : u'K');
  int at = CellOf(P, piece);
  // The piece may have been taken within the searched moves; it then has no cell and earns no
  // bonus.
  int distance =
      at < 0 ? -1 : chess::MateDistance(P.board[ChessCell(8, 0)] != u'#', piece, own, at, lone);
  return distance < 0 ? 0 : ChessMateWeight * (ChessMateHorizon - distance);
}

// Looks three half-moves ahead: the move, each reply, and the mover's best answer to it. The
// result is the worst of these best answers, counted for the mover. The generated moves are not
// tested for legality; king captures sort out the illegal ones.
std::int32_t Score(const TChessPosition& P, TChessMove m, std::int32_t bias) {
  char16_t piece;
  bool chase = ChasesABareKing(P, piece);
  TChessPosition P1 = P;
  reference::DoMove(P1, m);
  std::int32_t min = Top;
  for (TChessMove r : reference::GenerateMoves(P1, cgfNone)) {
    char16_t c = P1.board[ChessMoveTo(r)];
    if (c == u'K' || c == u'k') {
      // The reply takes the king, so the move was illegal and gets the lowest score.
      min = Bottom;
      break;
    }
    TChessPosition P2 = P1;
    reference::DoMove(P2, r);
    std::int32_t max = Bottom;
    for (TChessMove a : reference::GenerateMoves(P2, cgfNone)) {
      std::int32_t v;
      char16_t d = P2.board[ChessMoveTo(a)];
      if (d == u'K' || d == u'k') {
        // The reply left its own king to be taken. The highest value keeps this illegal reply from
        // lowering the minimum.
        v = Top;
      } else {
        TChessPosition P3 = P2;
        reference::DoMove(P3, a);
        // After three half-moves the other side is to move, and the material would be counted from
        // its view.
        P3.color = P.color;
        v = reference::EvaluateMaterial(P3);
        if (chase && piece)
          v += Mate(P3, P.color, piece);
        else if (chase)
          v += Chase(P3, P.color) + bias;
      }
      max = std::max(max, v);
    }
    min = std::min(min, max);
  }
  // `min` is still at the top when no reply was legal. In check that is mate and keeps the top
  // score; otherwise it is stalemate, a draw.
  if (min == Top && !reference::IsKingAttacked(P1))
    return ChessScoreDraw;
  return min;
}

// The boards since the last capture or pawn move with the other side to move: the history's
// moves taken back one by one.
std::vector<TChessBoardData> Played(const TChessPosition& P,
                                    const std::vector<std::u16string>& history) {
  std::vector<TChessBoardData> boards;
  TChessBoardData board = P.board;
  // `halfmove` limits the way back to moves without a capture or pawn move, so no taken piece ever
  // has to be put back.
  for (int i = 0; i < P.halfmove && i < static_cast<int>(history.size()); i++) {
    const std::u16string& text = history[history.size() - 1 - static_cast<std::size_t>(i)];
    if (text.size() < 4)
      break;
    int from = StrToSquare(text), to = StrToSquare(text.substr(2));
    // An occupied start square means that the history does not fit this board, and the boards
    // found so far are returned.
    if (from < 0 || to < 0 || board[from] != u'.')
      break;
    char16_t piece = board[to];
    // The last move was the other side's. Taking it back gives a board with that side to move, the
    // same situation as after a move of ours, so these boards can be compared in BestMove.
    bool byOther = i % 2 == 0;
    bool black = byOther ? !P.color : P.color;
    if (!(black ? IsLower(piece) : IsUpper(piece)))
      break;
    // Castling moved two pieces and can't be taken back as a single step.
    if ((piece == u'K' || piece == u'k') && std::abs(ChessFileOf(from) - ChessFileOf(to)) > 1)
      break;
    board[from] = piece;
    board[to] = u'.';
    if (byOther)
      boards.push_back(board);
  }
  return boards;
}

} // namespace

std::int32_t MoveScore(const TChessPosition& P, TChessMove m) {
  return Score(P, m, 0);
}

namespace {

// Ranks moves whose scores are equal; higher is better. Castling, en passant, giving check and
// sound pawns add points, while high piece type numbers, distance from file 4 and going back and
// forth cost some.
std::int32_t Heuristic(const TChessPosition& P, TChessMove m,
                       const std::vector<std::u16string>& history) {
  int from = ChessMoveFrom(m), to = ChessMoveTo(m);
  char16_t piece = P.board[from], target = P.board[to];
  std::int32_t h = 0;
  if ((piece == u'K' && target == u'R') || (piece == u'k' && target == u'r'))
    h++;
  if ((piece == u'P' || piece == u'p') && ChessFileOf(to) != ChessFileOf(from) && target == u'.')
    h++;
  TChessPosition after = P;
  reference::DoMove(after, m);
  if (reference::IsKingAttacked(after))
    h++;
  for (int f = 0; f < 10; ++f)
    for (int r = 0; r < 8; ++r) {
      int cell = ChessCell(f, r);
      if (!P.color && after.board[cell] == u'P') {
        if (cell % 2 == 1)
          h++;
        // These are the two squares diagonally behind a white pawn, from which a pawn or king
        // protects it. For black they lie one rank above, hence the other offsets.
        char16_t a = after.board[cell - 16], b = after.board[cell + 14];
        if (a == u'P' || a == u'K' || b == u'P' || b == u'K')
          h++;
      }
      if (P.color && after.board[cell] == u'p') {
        if (cell % 2 == 0)
          h++;
        char16_t a = after.board[cell - 14], b = after.board[cell + 16];
        if (a == u'p' || a == u'k' || b == u'p' || b == u'k')
          h++;
      }
    }
  h -= PieceTypeOf(piece);
  h -= std::abs(ChessFileOf(to) - 4);
  std::u16string text = MoveToStr(m);
  // The last entry is the other side's, so the mover's own moves are the second and the fourth
  // from the end.
  if (history.size() >= 4 && text == history[history.size() - 4])
    h--;
  if (history.size() >= 2) {
    const std::u16string& own = history[history.size() - 2];
    std::u16string swapped;
    if (own.size() > 2)
      swapped += own.substr(2, 2);
    // The own last move turned round: after "e2e4" the text "e4e2" would undo it and loses a
    // point.
    swapped += own.substr(0, 2);
    if (text == swapped)
      h--;
  }
  return h;
}

// Exchanges neighbours until a pass makes no exchange.
void BubbleSort(std::vector<TChessMove>& moves, std::vector<std::int32_t>& scores) {
  bool exchanged = true;
  while (exchanged) {
    exchanged = false;
    for (std::size_t i = 0; i + 1 < moves.size(); ++i) {
      // The strict comparison leaves equal scores in their order, and BestMove's choice depends on
      // that. A sort that does not keep this order could choose another move.
      if (scores[i] < scores[i + 1]) {
        std::swap(scores[i], scores[i + 1]);
        std::swap(moves[i], moves[i + 1]);
        exchanged = true;
      }
    }
  }
}

} // namespace

// Scores the moves, keeps those that share the best score and lets the heuristic choose among
// them. Illegal moves are not removed, they only score lowest, so a caller must first make sure
// that a legal move exists.
std::u16string BestMove(const TChessPosition& P, const std::vector<std::u16string>& history) {
  std::vector<TChessMove> moves;
  for (TChessMove m : reference::GenerateMoves(P, cgfCastling)) {
    const char16_t piece = P.board[static_cast<std::size_t>(ChessMoveFrom(m))];
    const int rank = ChessRankOf(ChessMoveTo(m));
    const bool bare = ChessMovePromotion(m) == 0 &&
                      ((piece == u'P' && rank == 7) || (piece == u'p' && rank == 0));
    if (!bare)
      moves.push_back(m);
  }
  if (moves.empty())
    return {};
  std::vector<TChessBoardData> played;
  char16_t piece;
  // Earlier boards matter only in a chase without a mate table, the one case in which Score uses
  // its bias.
  if (ChasesABareKing(P, piece) && !piece)
    played = Played(P, history);
  std::vector<std::int32_t> scores;
  for (TChessMove m : moves) {
    TChessPosition after = P;
    reference::DoMove(after, m);
    bool repeats = std::find(played.begin(), played.end(), after.board) != played.end();
    scores.push_back(Score(P, m, repeats ? -ChessChaseRepeatPenalty : 0));
  }
  BubbleSort(moves, scores);
  // The sort has put the best moves in front, so the ties are a prefix. At least one move is there
  // after the check for an empty list.
  std::size_t n = 1;
  while (n < moves.size() && scores[n] == scores[0])
    n++;
  moves.resize(n);
  std::vector<std::int32_t> heuristics;
  for (TChessMove m : moves)
    heuristics.push_back(Heuristic(P, m, history));
  BubbleSort(moves, heuristics);
  return MoveToStrWithCoords(moves[0]);
}

} // namespace qev::client::reference
