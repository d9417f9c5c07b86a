// Games of the client's computer opponent against an outside chess engine's defence, played from
// a start position to their end by the rules of a real game: mate, stalemate, a position on the
// board for the third time, fifty moves of each side without a capture or a pawn move, or a piece
// of the computer's taken. The outside engine runs once per game and is spoken to over UCI
// through two named pipes (Linux only).
#pragma once

#include "tests/client/games/chess_perft.h"

#include <string>
#include <vector>

namespace qev::client::testing {

struct TEngineGame {
  // "mate", "stalemate", "third time", "fifty moves", "piece lost", or what went wrong.
  std::string how;
  int moves = 0;                  // the computer's moves
  std::vector<std::string> moved; // every move of both sides, as UCI texts
};

// The computer plays the side to move in `fen`, with the moves played since as its history; the
// outside engine answers with its choice from a search of `depth` plies on one thread, which
// makes every game the same at each run.
TEngineGame PlayAgainstEngine(const TUciEngine& engine, const std::string& fen, int depth);

} // namespace qev::client::testing
