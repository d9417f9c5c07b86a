// The endgame tool: plays the computer opponent with a queen or a rook against a lone king from
// random starts (or from the positions given) against stockfish's defence, and prints how each
// game ended, to check by hand what the tests check on a few starts.
//   chess_endgame <starts> [seed] [depth]      random starts, half with the queen, half the rook
//   chess_endgame fen "<fen>" [depth]          one start
#include "tests/client/games/chess_endgame.h"
#include "tests/client/games/chess_fen.h"

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace {

using namespace qev::client::testing;

// A random placement of the white king and piece and the black king, white to move, that is a
// legal position: the kings apart and black not in check.
std::string RandomStart(std::mt19937& random, char16_t piece) {
  using namespace qev::client;
  std::uniform_int_distribution<int> coordinate(0, 7);
  while (true) {
    const int cells[3] = {ChessCell(coordinate(random), coordinate(random)),
                          ChessCell(coordinate(random), coordinate(random)),
                          ChessCell(coordinate(random), coordinate(random))};
    const int king = cells[0], other = cells[1], lone = cells[2];
    if (king == other || king == lone || other == lone ||
        (std::abs(ChessFileOf(king) - ChessFileOf(lone)) <= 1 &&
         std::abs(ChessRankOf(king) - ChessRankOf(lone)) <= 1))
      continue;
    TChessPosition position;
    position.board = EmptyChessBoard(8);
    position.board[static_cast<std::size_t>(king)] = u'K';
    position.board[static_cast<std::size_t>(other)] = piece;
    position.board[static_cast<std::size_t>(lone)] = u'k';
    // With white to move, black must not stand in check.
    position.color = true;
    if (IsKingAttacked(position))
      continue;
    position.color = false;
    return WriteChessFen(position);
  }
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: chess_endgame <starts> [seed] [depth] | fen \"<fen>\" [depth]\n");
    return 2;
  }
  const TUciEngine engine{"stockfish", {}};
  std::vector<std::string> starts;
  int depth = 12;
  if (std::string(argv[1]) == "fen") {
    if (argc < 3)
      return 2;
    starts.push_back(argv[2]);
    if (argc > 3)
      depth = std::atoi(argv[3]);
  } else {
    const int count = std::atoi(argv[1]);
    std::mt19937 random(argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : 1u);
    if (argc > 3)
      depth = std::atoi(argv[3]);
    for (int i = 0; i < count; ++i)
      starts.push_back(RandomStart(random, i % 2 ? u'R' : u'Q'));
  }
  int failed = 0;
  for (const std::string& fen : starts) {
    const TEngineGame game = PlayAgainstEngine(engine, fen, depth);
    std::printf("%-40s %-12s %3d moves\n", fen.c_str(), game.how.c_str(), game.moves);
    if (game.how != "mate") {
      ++failed;
      std::string moves;
      for (const std::string& move : game.moved)
        moves += move + " ";
      std::printf("  %s\n", moves.c_str());
    }
    std::fflush(stdout);
  }
  std::printf("%d of %zu games not mated\n", failed, starts.size());
  return failed ? 1 : 0;
}
