// The chess rules against an independent engine: perft counts of the client's legal moves (the
// duplicate no-promotion moves left out) equal to Debian's stockfish for 8 x 8 chess and Fischer
// random, and to fairy-stockfish for the 10 x 8 kinds. Where they differ the failure names the
// first move path down to the position whose move lists differ.
#include "tests/client/games/chess_fen.h"
#include "tests/client/games/chess_perft.h"
#include "tests/client/games/chess_test_size.h"

#include <gtest/gtest.h>

namespace qev::client::testing {
namespace {

struct TPerftCase {
  const char* name;
  const char* variant; // empty: stockfish; else fairy-stockfish's UCI_Variant
  const char* fen;
  int depth;
};

// An unoptimised build checks one ply less: the counts grow about thirty times with each ply.
constexpr int DepthCut = FullLengthChecks ? 0 : 1;

const TPerftCase Cases[] = {
    {"Start", "", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 6},
    {"CastlingAndPins", "", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
     5},
    {"EnpassantAndDiscoveredChecks", "", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 5},
    {"PromotionsAndCastlingRights", "",
     "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 5},
    {"PromotionByCapture", "", "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 5},
    {"PinnedPieces", "", "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
     4},
    {"Fischer1", "", "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9", 5},
    {"FischerKingOnG", "", "bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w HFhf - 0 1", 5},
    {"FischerKingOnC", "", "nrkbbqrn/pppppppp/8/8/8/8/PPPPPPPP/NRKBBQRN w GBgb - 0 1", 5},
    {"FischerKingOnB", "", "rknnbbqr/pppppppp/8/8/8/8/PPPPPPPP/RKNNBBQR w HAha - 0 1", 5},
    {"FischerOpenLines", "", "1rqbkrbn/1ppppp1p/1n6/p1N3p1/8/2P4P/PP1PPPP1/1RQBKRBN w FBfb - 0 9",
     5},
    {"Capablanca", "capablanca",
     "rnabqkbcnr/pppppppppp/10/10/10/10/PPPPPPPPPP/RNABQKBCNR w KQkq - 0 1", 5},
    {"Gothic", "gothic", "rnbqckabnr/pppppppppp/10/10/10/10/PPPPPPPPPP/RNBQCKABNR w KQkq - 0 1", 5},
    {"CapablancaRandom", "caparandom",
     "nrbqkcabrn/pppppppppp/10/10/10/10/PPPPPPPPPP/NRBQKCABRN w IBib - 0 1", 5},
    {"CapablancaRandomKingOnI", "caparandom",
     "rnbqcanbkr/pppppppppp/10/10/10/10/PPPPPPPPPP/RNBQCANBKR w JAja - 0 1", 5},
    {"CapablancaRandomKingOnC", "caparandom",
     "rqkbnnbcar/pppppppppp/10/10/10/10/PPPPPPPPPP/RQKBNNBCAR w JAja - 0 1", 5},
    {"CapablancaMiddlegame", "capablanca",
     "r1b1k2bnr/ppp1qpcppp/2n1p1a3/3pP5/3P6/2N2N4/PPP2PPPPP/R1BQKCAB1R w KQkq d6 0 6", 4},
    {"CapablancaEndgamePromotions", "capablanca",
     "1r3k3r/2P6p/10/3pP5/10/10/p8P/R3K4R w KQk d6 0 30", 4},
};

// Test lists name a case by its name, not by its bytes.
void PrintTo(const TPerftCase& c, std::ostream* out) {
  *out << c.name;
}

class ChessPerft : public ::testing::TestWithParam<TPerftCase> {};

TEST_P(ChessPerft, CountsEqualTheOutsideEngines) {
  const TPerftCase& c = GetParam();
  const int depth = c.depth - DepthCut;
  TUciEngine engine{"stockfish", {"UCI_Chess960 value true"}};
  if (*c.variant)
    engine = {"fairy-stockfish",
              {std::string("UCI_Variant value ") + c.variant, "UCI_Chess960 value true"}};
  TChessPosition position;
  std::string error;
  ASSERT_TRUE(ReadChessFen(c.fen, position, error)) << error;
  const TEnginePerft theirs = EnginePerft(engine, c.fen, {}, depth);
  ASSERT_TRUE(theirs.error.empty()) << theirs.error;
  const std::uint64_t ours = Perft(position, depth);
  EXPECT_EQ(ours, theirs.nodes) << ExplainPerftDifference(engine, c.fen, depth);
}

INSTANTIATE_TEST_SUITE_P(Positions, ChessPerft, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qev::client::testing
