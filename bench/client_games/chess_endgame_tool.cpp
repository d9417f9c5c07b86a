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
std::string RandomStart(std::mt19937& random, char piece) {
  std::uniform_int_distribution<int> square(0, 63);
  while (true) {
    const int king = square(random);
    const int other = square(random);
    const int lone = square(random);
    if (king == other || king == lone || other == lone)
      continue;
    const auto file = [](int s) { return s % 8; };
    const auto rank = [](int s) { return s / 8; };
    if (std::abs(file(king) - file(lone)) <= 1 && std::abs(rank(king) - rank(lone)) <= 1)
      continue;
    std::string rows[8];
    for (int r = 0; r < 8; ++r)
      rows[r] = "........";
    rows[rank(king)][static_cast<std::size_t>(file(king))] = 'K';
    rows[rank(other)][static_cast<std::size_t>(file(other))] = piece;
    rows[rank(lone)][static_cast<std::size_t>(file(lone))] = 'k';
    std::string fen;
    for (int r = 7; r >= 0; --r) {
      int empty = 0;
      for (char c : rows[r]) {
        if (c == '.') {
          ++empty;
          continue;
        }
        if (empty)
          fen += std::to_string(empty);
        empty = 0;
        fen += c;
      }
      if (empty)
        fen += std::to_string(empty);
      if (r)
        fen += '/';
    }
    // With white to move, black must not stand in check.
    qev::client::TChessPosition position;
    std::string error;
    if (!ReadChessFen(fen + " b - - 0 1", position, error) || qev::client::IsKingAttacked(position))
      continue;
    fen += " w - - 0 1";
    return fen;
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
      starts.push_back(RandomStart(random, i % 2 ? 'R' : 'Q'));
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
