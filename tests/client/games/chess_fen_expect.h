// A FEN text read as a test's position; a text that does not read fails the test.
#pragma once

#include "tests/client/games/chess_fen.h"

#include <gtest/gtest.h>
#include <string>

namespace qev::client::testing {

inline TChessPosition Fen(const std::string& fen) {
  TChessPosition position;
  std::string error;
  EXPECT_TRUE(ReadChessFen(fen, position, error)) << fen << ": " << error;
  return position;
}

} // namespace qev::client::testing
