// The chess engine's computer opponent on its worker thread: bestmove polled until the search
// has answered, a won ending played out through the engine, and an engine freed or replaced
// while its search runs.
#include "client/games/gameEngine.chess.engine.h"
#include "tests/client/games/chess_board_copy.h"
#include "tests/client/games/chess_fen_expect.h"

#include <gtest/gtest.h>
#include <thread>

namespace qev::client {
namespace {

// A traditional board whose engine keeps no history, given positions as FEN texts.
struct TChessBoard : testing::TChessBoardCopy {
  TChessBoard() : TChessBoardCopy(chess_kind_traditional, THistory::None) {}
  void Receive(const char* fen) { TChessBoardCopy::Receive(testing::Fen(fen)); }
};

TEST(ChessEngineSearch, BestmoveIsPolledUntilTheSearchAnswers) {
  TChessBoard chess;
  // Mate in one beside a stalemate; the pawn on b7 promotes.
  chess.Receive("k7/8/1K6/8/8/8/7Q/8 w - - 0 1");
  EXPECT_FALSE(chess.engine->bestmove()) << "the first call starts the search";
  ASSERT_TRUE(chess.engine->Computing());
  while (!chess.engine->Thread()->Terminated())
    std::this_thread::yield();
  const auto move = chess.engine->bestmove();
  ASSERT_TRUE(move);
  EXPECT_EQ(move->From, chess.board->get(7, 6));
  EXPECT_EQ(move->To, chess.board->get(7, 0));
  EXPECT_EQ(move->Promotion, 0);
  EXPECT_FALSE(chess.engine->Computing()) << "the finished thread went with its result";

  chess.Receive("8/1P6/8/8/8/5k2/6q1/7K w - - 0 1");
  std::optional<TChessGameEngine::TSquareMove> promotion;
  while (!(promotion = chess.engine->bestmove()))
    std::this_thread::yield();
  EXPECT_NE(promotion->Promotion, 0) << "never a pawn left on the last rank";
}

TEST(ChessEngineSearch, ASearchWithoutAMoveStartsAgain) {
  TChessBoard chess;
  chess.Receive("8/8/8/8/8/8/8/k7 w - - 0 1"); // white has nothing to move
  EXPECT_FALSE(chess.engine->bestmove());
  while (!chess.engine->Thread()->Terminated())
    std::this_thread::yield();
  EXPECT_FALSE(chess.engine->bestmove());
  EXPECT_TRUE(chess.engine->Computing()) << "searching again";
}

// The engine hands its search the moves played and the position's halfmove count, which is how
// the computer keeps from going round in circles against a lone king where no mate table knows
// the ending: with a queen and a knight, without them, the chase comes back to a position for
// the third time after 14 moves. With the queen alone the table leads it, moves played or not.
TEST(ChessEngineSearch, TheComputerMatesALoneKingThroughTheEngine) {
  using THistory = testing::TChessBoardCopy::THistory;
  const struct {
    const char* fen;
    THistory history;
    int moves;
  } cases[] = {
      {"8/8/2k5/8/8/8/3Q4/4K1N1 w - - 0 1", THistory::Kept, 16},
      {"8/8/2k5/8/8/8/3Q4/4K3 w - - 0 1", THistory::None, 8},
  };
  for (const auto& c : cases) {
    testing::TChessBoardCopy chess(chess_kind_traditional, c.history);
    chess.Receive(testing::Fen(c.fen));
    int moves = 0;
    while (!chess.engine->ismat() && moves < 50) {
      ASSERT_FALSE(chess.engine->MoveList().empty()) << "stalemate after " << moves << " moves";
      std::u16string move;
      if (chess.engine->iswhite()) {
        std::optional<TChessGameEngine::TSquareMove> best;
        while (!(best = chess.engine->bestmove()))
          std::this_thread::yield();
        move = chess.engine->encodemove(best->From, best->To, best->Promotion);
        ++moves;
      } else {
        // The lone king's first legal move in generation order.
        move = chess.engine->MoveList().front();
      }
      chess.engine->domove(move);
      chess.engine->UpdateData();
    }
    EXPECT_TRUE(chess.engine->ismat()) << c.fen << ": " << moves << " moves";
    EXPECT_EQ(moves, c.moves) << c.fen;
  }
}

TEST(ChessEngineSearch, AnEngineFreedOrReplacedMidSearchStopsAndJoinsIt) {
  TChessBoard chess;
  chess.Receive("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
  EXPECT_FALSE(chess.engine->bestmove());
  // A new engine takes the old one's place while its search runs.
  chess.engine = dynamic_cast<TChessGameEngine*>(
      chess.board->chessGameEngine(chess_kind_traditional, nullptr));
  ASSERT_NE(chess.engine, nullptr);
  chess.Receive("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
  EXPECT_FALSE(chess.engine->bestmove());
  // And the board goes with the engine searching.
  chess.data.Clear();
}

} // namespace
} // namespace qev::client
