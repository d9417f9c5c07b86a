// Perft, the count of move paths of a given length, for the client's chess rules and for an
// outside chess engine spoken to over UCI, so that the two can be compared move by move.
#pragma once

#include "client/games/gameEngine.chess.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qev::client::testing {

// The paths counted are the legal moves without the promotion moves' duplicate that keeps the
// pawn, which the client lists on purpose and no other engine does.
std::uint64_t Perft(const TChessPosition& position, int depth);
// The count below each first move, by UCI move text (castling as king takes own rook).
std::map<std::string, std::uint64_t> PerftDivide(const TChessPosition& position, int depth);

struct TUciEngine {
  std::string program;              // "stockfish" or "fairy-stockfish"
  std::vector<std::string> options; // "name value" pairs for setoption, in order
};

// The outside engine's program path: its name in the search path or in /usr/games; empty when
// it is not installed.
std::string FindEngineProgram(const std::string& name);

struct TEnginePerft {
  std::map<std::string, std::uint64_t> divide;
  std::uint64_t nodes = 0;
  std::string error; // set when the engine could not be run or its answer not read
};

// Runs `go perft depth` on the position `fen` after `moves` (UCI texts).
TEnginePerft EnginePerft(const TUciEngine& engine, const std::string& fen,
                         const std::vector<std::string>& moves, int depth);

// Compares the client's divide with the engine's and, where they differ, follows the first
// differing move down to the shallowest position whose move lists differ. Empty when equal.
std::string ExplainPerftDifference(const TUciEngine& engine, const std::string& fen, int depth);

} // namespace qev::client::testing
