// The perft tool: counts the move paths of a position to a depth with the client's chess rules,
// optionally split by first move, to compare by hand with another engine's `go perft`.
//   chess_perft <depth> "<fen>" [divide]
#include "common/utf.h"
#include "tests/client/games/chess_fen.h"
#include "tests/client/games/chess_perft.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  using namespace qev::client;
  if (argc < 3) {
    std::fprintf(stderr, "usage: chess_perft <depth> \"<fen>\" [divide]\n");
    return 2;
  }
  const int depth = std::atoi(argv[1]);
  TChessPosition position;
  std::string error;
  if (depth < 1 || !testing::ReadChessFen(argv[2], position, error)) {
    std::fprintf(stderr, "chess_perft: %s\n", depth < 1 ? "the depth is 1 or more" : error.c_str());
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  std::uint64_t nodes = 0;
  if (argc > 3 && std::string(argv[3]) == "divide") {
    for (const auto& [move, count] : testing::PerftDivide(position, depth)) {
      std::printf("%s: %llu\n", move.c_str(), static_cast<unsigned long long>(count));
      nodes += count;
    }
  } else {
    nodes = testing::Perft(position, depth);
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("\nNodes searched: %llu\n%.3f s, %.1f million nodes per second\n",
              static_cast<unsigned long long>(nodes), seconds, nodes / seconds / 1e6);
  return 0;
}
