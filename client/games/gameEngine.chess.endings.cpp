// The mate tables: solved backwards from the mates. A placement with the lone king to move is
// lost in n when every move of the lone king leads to a placement the stronger side wins in at
// most n moves, one of them in exactly n; a placement with the stronger side to move is won in
// n + 1 when one of its moves leads to a placement lost in n. Walking the moves backwards level
// by level gives every placement its shortest win and its longest defence, each placement once.
#include "client/games/gameEngine.chess.endings.h"

#include "client/games/gameEngine.chess.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

namespace qev::client::chess {

namespace {

// How a piece moves: along files and ranks, along diagonals, and by the knight's leap.
struct TPieceMoves {
  bool lines;
  bool diagonals;
  bool leaps;
};

constexpr int KingSteps[8][2] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1},
                                 {0, 1},   {1, -1}, {1, 0},  {1, 1}};
constexpr int KnightLeaps[8][2] = {{-2, -1}, {-2, 1}, {-1, -2}, {-1, 2},
                                   {1, -2},  {1, 2},  {2, -1},  {2, 1}};

// The table's squares: file * 8 + rank, on a board of `files` files.
class TMateTable {
public:
  TMateTable(int files, TPieceMoves moves);
  int Distance(int king, int piece, int lone) const { return fLost[Index(king, piece, lone)]; }
  int Longest() const { return fLongest; }
  int Files() const { return fFiles; }

private:
  int Index(int king, int piece, int lone) const {
    return (king * fSquares + piece) * fSquares + lone;
  }
  bool OnBoard(int file, int rank) const {
    return file >= 0 && file < fFiles && rank >= 0 && rank < 8;
  }
  static bool Adjacent(int a, int b) {
    return std::abs(a / 8 - b / 8) <= 1 && std::abs(a % 8 - b % 8) <= 1;
  }
  // Whether the piece on `from` attacks `target`, with `blocker` (or -1) the only other square
  // that may stand in its way.
  bool Attacks(int from, int target, int blocker) const;
  // Calls `reached` with every empty square the piece on `from` moves to while `a` and `b` are
  // occupied; the same squares are those it may have come from.
  template <typename Reached> void Moves(int from, int a, int b, Reached reached) const;
  // The king on `square` steps onto each neighbouring square of the board.
  template <typename Reached> void Steps(int square, Reached reached) const;

  int fFiles;
  int fSquares;
  TPieceMoves fMoves;
  std::vector<std::int8_t> fLost; // by Index; -1 where the stronger side cannot force mate
  int fLongest = 0;
};

bool TMateTable::Attacks(int from, int target, int blocker) const {
  const int df = target / 8 - from / 8;
  const int dr = target % 8 - from % 8;
  if (fMoves.leaps && std::abs(df * dr) == 2)
    return true;
  const bool line = (df == 0) != (dr == 0);
  const bool diagonal = df != 0 && std::abs(df) == std::abs(dr);
  if (!(fMoves.lines && line) && !(fMoves.diagonals && diagonal))
    return false;
  const int sf = (df > 0) - (df < 0);
  const int sr = (dr > 0) - (dr < 0);
  for (int at = from + sf * 8 + sr; at != target; at += sf * 8 + sr)
    if (at == blocker)
      return false;
  return true;
}

template <typename Reached> void TMateTable::Moves(int from, int a, int b, Reached reached) const {
  const int file = from / 8;
  const int rank = from % 8;
  for (const auto& step : KingSteps) {
    const bool diagonal = step[0] != 0 && step[1] != 0;
    if (diagonal ? !fMoves.diagonals : !fMoves.lines)
      continue;
    for (int f = file + step[0], r = rank + step[1]; OnBoard(f, r); f += step[0], r += step[1]) {
      const int square = f * 8 + r;
      if (square == a || square == b)
        break;
      reached(square);
    }
  }
  if (!fMoves.leaps)
    return;
  for (const auto& leap : KnightLeaps) {
    const int f = file + leap[0];
    const int r = rank + leap[1];
    if (OnBoard(f, r) && f * 8 + r != a && f * 8 + r != b)
      reached(f * 8 + r);
  }
}

template <typename Reached> void TMateTable::Steps(int square, Reached reached) const {
  for (const auto& step : KingSteps) {
    const int f = square / 8 + step[0];
    const int r = square % 8 + step[1];
    if (OnBoard(f, r))
      reached(f * 8 + r);
  }
}

TMateTable::TMateTable(int files, TPieceMoves moves)
    : fFiles(files), fSquares(files * 8), fMoves(moves) {
  const std::size_t size = static_cast<std::size_t>(fSquares) * fSquares * fSquares;
  fLost.assign(size, -1);
  std::vector<std::int8_t> won(size, -1);
  // For each placement with the lone king to move: its moves not yet known to lose.
  std::vector<std::uint8_t> open(size, 0);
  std::vector<int> level; // placements with the lone king to move lost in n
  for (int king = 0; king < fSquares; ++king)
    for (int piece = 0; piece < fSquares; ++piece)
      for (int lone = 0; lone < fSquares; ++lone) {
        if (king == piece || piece == lone || king == lone || Adjacent(king, lone))
          continue;
        int moves = 0;
        Steps(lone, [&](int to) {
          if (Adjacent(to, king))
            return;
          // Taking the piece is a move too, where its king does not guard it: one that never
          // loses, so the placement never counts as lost.
          if (to == piece ? !Adjacent(piece, king) : !Attacks(piece, to, king))
            ++moves;
        });
        const int index = Index(king, piece, lone);
        open[static_cast<std::size_t>(index)] = static_cast<std::uint8_t>(moves);
        if (moves == 0 && Attacks(piece, lone, king)) {
          fLost[static_cast<std::size_t>(index)] = 0;
          level.push_back(index);
        }
      }
  std::vector<int> wins;
  for (int n = 0; !level.empty(); ++n) {
    fLongest = n;
    // The stronger side's moves into the lost placements, taken back: won in n + 1.
    wins.clear();
    const auto win = [&](int king, int piece, int lone) {
      const int index = Index(king, piece, lone);
      if (won[static_cast<std::size_t>(index)] < 0) {
        won[static_cast<std::size_t>(index)] = static_cast<std::int8_t>(n + 1);
        wins.push_back(index);
      }
    };
    for (int index : level) {
      const int lone = index % fSquares;
      const int piece = index / fSquares % fSquares;
      const int king = index / fSquares / fSquares;
      // Before the move the lone king stood, its side having moved, out of check.
      Steps(king, [&](int from) {
        if (from != piece && from != lone && !Adjacent(from, lone) && !Attacks(piece, lone, from))
          win(from, piece, lone);
      });
      Moves(piece, king, lone, [&](int from) {
        if (!Attacks(from, lone, king))
          win(king, from, lone);
      });
    }
    // The lone king's moves into the won placements, taken back: a placement lost once the last
    // of its moves is known to lose, in as many moves as that one, the longest.
    level.clear();
    for (int index : wins) {
      const int lone = index % fSquares;
      const int piece = index / fSquares % fSquares;
      const int king = index / fSquares / fSquares;
      Steps(lone, [&](int from) {
        if (from == king || from == piece || Adjacent(from, king))
          return;
        const auto before = static_cast<std::size_t>(Index(king, piece, from));
        if (fLost[before] < 0 && --open[before] == 0) {
          fLost[before] = static_cast<std::int8_t>(n + 1);
          level.push_back(static_cast<int>(before));
        }
      });
    }
  }
}

// The table of a piece letter: 0 rook, 1 queen, 2 archbishop, 3 chancellor; -1 for none.
int TableOf(char16_t piece) {
  switch (piece) {
  case u'R':
  case u'r':
    return 0;
  case u'Q':
  case u'q':
    return 1;
  case u'A':
  case u'a':
    return 2;
  case u'C':
  case u'c':
    return 3;
  default:
    return -1;
  }
}

const TMateTable& Table(bool tenFiles, int which) {
  static constexpr TPieceMoves Pieces[4] = {
      {true, false, false}, {true, true, false}, {false, true, true}, {true, false, true}};
  struct TSlot {
    std::once_flag made;
    std::unique_ptr<TMateTable> table;
  };
  static TSlot slots[2][4];
  TSlot& slot = slots[tenFiles ? 1 : 0][which];
  std::call_once(slot.made, [&] {
    slot.table = std::make_unique<TMateTable>(tenFiles ? 10 : 8, Pieces[which]);
  });
  return *slot.table;
}

// The table's square of a board cell; -1 off the board.
int SquareOf(const TMateTable& table, int cell) {
  const int file = ChessFileOf(cell);
  const int rank = ChessRankOf(cell);
  if (cell < ChessCell(0, 0) || file >= table.Files() || rank < 0 || rank > 7)
    return -1;
  return file * 8 + rank;
}

} // namespace

bool HasMateTable(char16_t piece) {
  return TableOf(piece) >= 0;
}

int MateDistance(bool tenFiles, char16_t piece, int kingCell, int pieceCell, int loneCell) {
  const int which = TableOf(piece);
  if (which < 0)
    return -1;
  const TMateTable& table = Table(tenFiles, which);
  const int king = SquareOf(table, kingCell);
  const int at = SquareOf(table, pieceCell);
  const int lone = SquareOf(table, loneCell);
  if (king < 0 || at < 0 || lone < 0)
    return -1;
  return table.Distance(king, at, lone);
}

int LongestMateDistance(bool tenFiles, char16_t piece) {
  const int which = TableOf(piece);
  return which < 0 ? -1 : Table(tenFiles, which).Longest();
}

} // namespace qev::client::chess
