// The computer opponent's choice: three-ply scores, the heuristic that orders equal scores, the
// chosen move of a golden table of positions and histories, the fast search compared with the
// plain one over many positions, and a search asked to stop.
#include "client/games/gameEngine.chess.search.h"
#include "common/utf.h"
#include "tests/client/games/chess_endgame.h"
#include "tests/client/games/chess_fen_expect.h"
#include "tests/client/games/chess_reference.h"
#include "tests/client/games/chess_test_size.h"

#include <gtest/gtest.h>
#include <map>
#include <random>

namespace qev::client {
namespace {

using common::Utf16ToUtf8;
using common::Utf8ToUtf16;

using testing::Fen;

std::vector<std::u16string> History(std::initializer_list<const char*> moves) {
  std::vector<std::u16string> history;
  for (const char* move : moves)
    history.push_back(Utf8ToUtf16(move));
  return history;
}

TEST(ChessSearchScore, MateStalemateAndAnExposedKing) {
  const struct {
    const char* fen;
    const char16_t* move;
    std::int32_t score;
  } cases[] = {
      // Mate: every reply lets the king be taken.
      {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", u"a1a8", ChessScoreTop},
      // Stalemate only draws, however much material is left.
      {"k7/8/2K5/8/8/8/8/1Q6 w - - 0 1", u"b1b6", ChessScoreDraw},
      {"8/k1P5/2K5/8/8/8/8/8 w - - 0 1", u"c7c8q", ChessScoreDraw},
      {"8/k1P5/2K5/8/8/8/8/8 w - - 0 1", u"c7c8r", 500},
      // No reply at all, and no check: stalemate as well.
      {"8/8/8/8/8/8/8/K7 w - - 0 1", u"a1a2", ChessScoreDraw},
      // The pinned bishop leaves: the rook takes the king.
      {"4k3/4r3/8/8/8/8/4B3/4K3 w - - 0 1", u"e2d3", ChessScoreBottom},
      // Against a bare king with a rook the mate table counts: after the king's best defence and
      // the best answer the mate is 10 moves away.
      {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", u"a1a7", 500 + ChessMateWeight * (ChessMateHorizon - 10)},
      // With two rooks no table knows the ending, and the chase term counts: the lone king's
      // worst case is d8, three steps from the centre, with the own king six steps away after
      // e1d2.
      {"4k3/8/8/8/8/8/8/R3K2R w - - 0 1", u"a1a7",
       1000 + 3 * ChessChaseEdgeWeight - 6 * ChessChaseKingWeight},
      // With a pawn the count sees the way forward: no chase.
      {"8/k1P5/2K5/8/8/8/8/8 w - - 0 1", u"c6d6", 900},
      // A rook left to a pawn: the best answer cannot win it back.
      {"4k3/8/8/8/3p4/R7/8/4K3 w - - 0 1", u"a3c3", -100},
      {"4k3/8/8/8/3p4/R7/8/4K3 w - - 0 1", u"a3a1", 400},
  };
  for (const auto& c : cases) {
    const TChessPosition position = Fen(c.fen);
    EXPECT_EQ(ChessMoveScore(position, StrToMove(c.move)), c.score)
        << c.fen << " " << Utf16ToUtf8(c.move);
    EXPECT_EQ(reference::MoveScore(position, StrToMove(c.move)), c.score) << c.fen;
  }
}

TEST(ChessSearchHeuristic, EachTermOfTheOrder) {
  const struct {
    const char* fen;
    const char16_t* move;
    std::vector<std::u16string> history;
    std::int32_t score;
  } cases[] = {
      // Castling +1, king -8, three files from e.
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", u"e1h1", {}, 1 - 8 - 3},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", u"e1f1", {}, -8 - 1},
      // Check +1, rook -4, four files from e.
      {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", u"a1a8", {}, 1 - 4 - 4},
      {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", u"a1a7", {}, -4 - 4},
      // En passant +1, pawn -1; the pawn on e6 stands on a light square and alone.
      {"4k3/8/8/3Pp3/8/8/8/4K3 w - e6 0 1", u"d5e6", {}, 1 - 1},
      // The pawn on d6 stands on a dark square: +1.
      {"4k3/8/8/3Pp3/8/8/8/4K3 w - e6 0 1", u"d5d6", {}, 1 - 1 - 1},
      // A pawn with its king diagonally behind: +1.
      {"4k3/8/8/8/8/8/3PK3/8 w - - 0 1", u"d2d3", {}, 1 - 1 - 1},
      {"4k3/8/8/8/8/8/3P4/4K3 w - - 0 1", u"d2d3", {}, -1 - 1},
      // Black pawns count on light squares (c6), and with their king behind (d6 by e7).
      {"8/3pk3/2p5/8/8/8/8/4K3 b - - 0 1", u"d7d6", {}, 1 + 1 - 1 - 1},
      {"4k3/3p4/2p5/8/8/8/8/4K3 b - - 0 1", u"d7d6", {}, 1 - 1 - 1},
      // The mover's own moves: repeating the one of two turns ago, or taking back the last one,
      // -1 each; going back and forth does both.
      {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", u"a1a7", History({"a1a7", "e8d8", "a7a1", "d8e8"}),
       -4 - 4 - 1 - 1},
      {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", u"a1a7", History({"a1a7", "e8d8", "a7a2", "d8e8"}),
       -4 - 4 - 1},
      {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", u"a1a7", History({"a7a1", "e8d8"}), -4 - 4 - 1},
      // The opponent's moves do not count.
      {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", u"a1a7", History({"a7a1", "a1a7", "e8d8", "d8e8"}),
       -4 - 4},
      {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", u"a1a7", History({"e8d8", "a7a1"}), -4 - 4},
      {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", u"a1a7", History({"a7"}), -4 - 4},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ChessMoveHeuristic(Fen(c.fen), StrToMove(c.move), c.history), c.score)
        << c.fen << " " << Utf16ToUtf8(c.move);
  }
}

TEST(ChessSearch, ChoosesTheMovesOfTheGoldenTable) {
  const struct {
    const char* fen;
    std::vector<std::u16string> history;
    const char16_t* chosen;
  } cases[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", {}, u"4/1/4/2/e2e3"},
      {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", History({"e2e4"}),
       u"4/6/4/5/e7e6"},
      {"rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2",
       History({"e2e4", "e7e5", "g1f3"}), u"3/7/5/5/d8f6"},
      {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", {}, u"0/0/0/7/a1a8"},
      {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", {}, u"4/1/0/5/e2a6"},
      {"4k3/8/8/3Pp3/8/8/8/4K3 w - e6 0 1", {}, u"3/4/4/5/d5e6"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", History({"e1e2", "e8e7", "e2e1", "e7e8"}),
       u"7/0/7/7/h1h8"},
      // Against a bare king with one piece the mate table decides, and the order among the moves
      // that bring the mate nearest: the rook shuts the king in on the last rank, the queen cuts
      // it off, the rook's king comes up. The moves played only order the moves that bring it
      // equally near: Qd3 would take back the queen's last move, so Qd4 goes first.
      {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", {}, u"7/0/7/6/h1h7"},
      {"8/8/2k5/8/8/8/3Q4/4K3 w - - 4 3", {}, u"3/1/3/2/d2d3"},
      {"8/8/8/8/3k4/8/4R3/4K3 w - - 6 4", {}, u"4/0/3/1/e1d2"},
      {"8/8/2k5/8/8/8/3Q4/4K3 w - - 4 3", History({"c6c7", "d3d2", "c7c6"}), u"3/1/3/3/d2d4"},
      // With two pieces the chase term decides: the queen takes the centre. Qd5 would bring back
      // the position after Qd5 two moves ago; Qd4 instead. When the last pawn move or capture
      // came after it (halfmove 2), that position no longer counts.
      {"8/8/2k5/8/8/8/3Q4/4K2B w - - 4 3", {}, u"3/1/3/4/d2d5"},
      {"8/8/2k5/8/8/8/3Q4/4K2B w - - 4 3", History({"c6c7", "d5d2", "c7c6"}), u"3/1/3/3/d2d4"},
      {"8/8/2k5/8/8/8/3Q4/4K2B w - - 2 3", History({"c6c7", "d5d2", "c7c6"}), u"3/1/3/4/d2d5"},
      // a1a2 and a1b1 leave the king to the queen: only taking it is not a loss.
      {"7k/8/8/8/8/8/1q6/K7 w - - 0 1", {}, u"0/0/1/1/a1b2"},
      // Stalemated: every move loses the king, so the heuristic alone picks among all of them.
      {"k7/8/1QK5/8/8/8/8/8 b - - 0 1", {}, u"0/7/1/6/a8b7"},
      {"bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w HFhf - 0 1", {}, u"1/1/1/2/b2b3"},
      {"rnabqkbcnr/pppppppppp/10/10/10/10/PPPPPPPPPP/RNABQKBCNR w KQkq - 0 1",
       History({"c1d3", "c8d6", "d3c1", "d6c8"}), u"3/1/3/2/d2d3"},
      {"r1b1k2bnr/ppp1qpcppp/2n1p1a3/3pP5/3P6/2N2N4/PPP2PPPPP/R1BQKCAB1R w KQkq d6 0 6",
       {},
       u"5/0/6/2/f1g3"},
      {"1r3k3r/2P6p/10/3pP5/10/10/p8P/R3K4R w KQk d6 0 30", {}, u"2/6/1/7/c7b8q"},
      // No move at all.
      {"8/8/8/8/8/8/8/k7 w - - 0 1", {}, u""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf16ToUtf8(ChessBestMove(Fen(c.fen), c.history)), Utf16ToUtf8(c.chosen)) << c.fen;
  }
}

TEST(ChessSearch, PrefersMateToStalemateAndNeverLeavesAPawnUnpromoted) {
  // Qh8 mates and Qe5 stalemates; both leave black without an answer, and the order among equal
  // scores would favour the central square.
  const TChessPosition mate = Fen("k7/8/1K6/8/8/8/7Q/8 w - - 0 1");
  EXPECT_EQ(ChessMoveScore(mate, StrToMove(u"h2e5")), ChessScoreDraw);
  EXPECT_EQ(Utf16ToUtf8(ChessBestMove(mate, {})), "7/1/7/7/h2h8");
  EXPECT_EQ(reference::BestMove(mate, {}), ChessBestMove(mate, {}));

  // White is mated, so every move scores alike and the order alone chooses: a pawn left on b8
  // would count for its square, a promoted one does not.
  for (const char* fen : {"8/1P6/8/8/8/5k2/6q1/7K w - - 0 1", "7k/6Q1/6K1/8/8/8/1p6/8 b - - 0 1"}) {
    const std::u16string chosen = ChessBestMove(Fen(fen), {});
    ASSERT_EQ(chosen.size(), 13u) << fen << " " << Utf16ToUtf8(chosen);
    EXPECT_NE(PieceTypeOf(chosen.back()), cptNil) << fen;
    EXPECT_EQ(reference::BestMove(Fen(fen), {}), chosen) << fen;
  }
}

// Won endings where a stalemate is at hand and no mate is: the search plays on for the win. The
// queen's games go on to mate (ChessSearchEndgame below starts from them); the pawn's move was
// checked by hand with a strong engine.
TEST(ChessSearch, PlaysOnToWinWhereAStalemateWouldOnlyDraw) {
  const struct {
    const char* fen;
    const char* chosen;
  } cases[] = {
      // Qb6 stalemates, where a mate in two is there; the king comes closer.
      {"k7/8/8/2K5/8/8/8/1Q6 w - - 0 1", "2/4/2/5/c5c6"},
      // The same trap with black winning.
      {"1q6/8/8/8/2k5/8/8/K7 b - - 0 1", "2/3/2/2/c4c3"},
      // A queen on c8 stalemates and a rook wins; the king's step that guards the pawn wins too,
      // and the search sees the queen it promotes to at its third ply.
      {"8/k1P5/2K5/8/8/8/8/8 w - - 0 1", "2/5/3/5/c6d6"},
  };
  for (const auto& c : cases) {
    const TChessPosition position = Fen(c.fen);
    const std::u16string chosen = ChessBestMove(position, {});
    EXPECT_EQ(Utf16ToUtf8(chosen), c.chosen) << c.fen;
    EXPECT_EQ(reference::BestMove(position, {}), chosen) << c.fen;
  }
}

// How the lone king answers in the endgame games: its first legal move in generation order, the
// legal step nearest the board's middle (the first of those), or the search's own choice.
enum class TDefence { First, Central, Search };

TChessMove Defend(const TChessPosition& position, const std::vector<std::u16string>& history,
                  TDefence defence) {
  const TChessMoveList legal = GenerateLegalMoves(position);
  if (defence == TDefence::Search) {
    const std::u16string chosen = ChessBestMove(position, history);
    return StrToMove(chosen.substr(chosen.rfind(u'/') + 1));
  }
  const int files = IsTenFileBoard(position.board) ? 10 : 8;
  const auto offCentre = [files](TChessMove move) {
    const int cell = ChessMoveTo(move);
    return std::abs(2 * ChessFileOf(cell) - (files - 1)) + std::abs(2 * ChessRankOf(cell) - 7);
  };
  TChessMove chosen = legal.front();
  if (defence == TDefence::Central)
    for (TChessMove move : legal)
      if (offCentre(move) < offCentre(chosen))
        chosen = move;
  return chosen;
}

struct TGameEnd {
  std::string how; // "mate", "stalemate", "third time", "piece lost", "no mate"
  int moves = 0;   // the computer's moves
};

// Plays the computer against a lone king from `fen` (the computer to move) for at most `limit`
// of its moves.
TGameEnd PlayOut(const char* fen, TDefence defence, int limit) {
  TChessPosition position = Fen(fen);
  const bool computer = position.color;
  std::vector<std::u16string> history;
  std::map<std::pair<TChessBoardData, bool>, int> seen;
  TGameEnd end;
  while (true) {
    if (GenerateLegalMoves(position).empty()) {
      end.how = position.isCheck ? "mate" : "stalemate";
      return end;
    }
    if (position.color == computer && end.moves == limit) {
      end.how = "no mate";
      return end;
    }
    TChessMove move;
    if (position.color == computer) {
      const std::u16string chosen = ChessBestMove(position, history);
      // The plain search reads the chase and the played positions the same way.
      if (end.moves % 8 == 0) {
        EXPECT_EQ(reference::BestMove(position, history), chosen) << fen << " " << end.moves;
      }
      move = StrToMove(chosen.substr(chosen.rfind(u'/') + 1));
      ++end.moves;
    } else {
      move = Defend(position, history, defence);
    }
    history.push_back(MoveToStr(move));
    DoMove(position, move);
    if (++seen[{position.board, position.color}] == 3) {
      end.how = "third time";
      return end;
    }
    if (position.halfmove == 0) {
      end.how = "piece lost";
      return end;
    }
  }
}

// With a queen or a rook against a lone king the material count alone never sees the way to
// mate; the mate tables find it, and the computer mates within the longest mate of its table
// against each defence: 10 moves with the queen and 16 with the rook on 8 files, 11 and 19 on 10.
TEST(ChessSearchEndgame, AQueenOrARookMatesALoneKing) {
  const struct {
    const char* fen;
    int limit;
  } cases[] = {
      {"8/8/2k5/8/8/8/3Q4/4K3 w - - 0 1", 10},      // the queen beside its king
      {"8/8/8/3k4/8/8/8/KQ6 w - - 0 1", 10},        // the lone king in the middle
      {"8/8/4k3/8/8/8/8/Q6K w - - 0 1", 10},        // both in the bottom corners
      {"3k4/8/8/8/8/8/8/4K2q b - - 0 1", 10},       // black chases
      {"k7/8/8/2K5/8/8/8/1Q6 w - - 0 1", 10},       // a stalemate at hand
      {"1q6/8/8/8/2k5/8/8/K7 b - - 0 1", 10},       // the same for black
      {"10/10/10/4k5/10/10/10/Q3K5 w - - 0 1", 11}, // ten files
      {"8/8/8/8/3k4/8/4R3/4K3 w - - 0 1", 16},      // the rook beside its king
      {"8/8/8/3k4/8/8/8/KR6 w - - 0 1", 16},        // the lone king in the middle
      {"7K/8/8/3k4/8/8/8/R7 w - - 0 1", 16},        // rook and king in far corners
      {"8/8/4k3/8/8/8/8/R6K w - - 0 1", 16},        // both in the bottom corners
      {"8/8/8/4k3/8/8/8/4K2r b - - 0 1", 16},       // black chases
      {"10/10/3k6/10/10/10/10/5K3R w - - 0 1", 19}, // ten files
  };
  for (const auto& c : cases) {
    for (TDefence defence : {TDefence::First, TDefence::Central, TDefence::Search}) {
      const TGameEnd end = PlayOut(c.fen, defence, c.limit);
      EXPECT_EQ(end.how, "mate") << c.fen << " defence " << static_cast<int>(defence) << " after "
                                 << end.moves << " moves";
    }
  }
}

// Against stockfish's defence (its choice from a search of 14 plies on one thread, the same at
// every run) the computer mates from each start within the longest mate of its table, so never
// by way of a position on the board a third time, nor past the fifty moves. From the first start
// the chase of old was seen to come round to a third repetition; against this defence it took 25
// moves there, ran into the fifty moves from the second, and took 29 from the third and 26 with
// the queen.
TEST(ChessSearchEndgame, MatesAgainstStockfishsDefence) {
  const struct {
    const char* fen;
    int limit;
  } cases[] = {
      {"8/2R5/8/8/K7/5k2/8/8 w - - 0 1", 16}, {"8/8/8/8/7k/3R4/8/7K w - - 0 1", 16},
      {"R7/8/8/7K/8/8/8/5k2 w - - 0 1", 16},  {"8/8/8/3k4/8/8/8/KQ6 w - - 0 1", 10},
      {"7k/8/8/8/8/8/8/Kq6 b - - 0 1", 10},
  };
  for (const auto& c : cases) {
    const testing::TEngineGame game = testing::PlayAgainstEngine({"stockfish", {}}, c.fen, 14);
    std::string moves;
    for (const std::string& move : game.moved)
      moves += move + " ";
    EXPECT_EQ(game.how, "mate") << c.fen << " after " << game.moves << " moves: " << moves;
    EXPECT_LE(game.moves, c.limit) << c.fen << ": " << moves;
  }
}

TEST(ChessSearch, AgreesWithThePlainSearchOverRandomGames) {
  const char* const starts[] = {
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "rnbqcanbkr/pppppppppp/10/10/10/10/PPPPPPPPPP/RNBQCANBKR w JAja - 0 1",
      "1r3k3r/2P6p/10/3pP5/10/10/p8P/R3K4R w KQk d6 0 30",
      // A lone king against a rook that may still castle: the mate table follows the rook.
      "8/8/8/8/8/8/k7/R3K3 w Q - 0 1",
  };
  std::mt19937 random(123);
  for (const char* start : starts) {
    TChessPosition position = Fen(start);
    std::vector<std::u16string> history;
    for (int ply = 0; ply < (testing::FullLengthChecks ? 30 : 1); ++ply) {
      const TChessMoveList moves = GenerateMoves(position, cgfCastling);
      if (ply % 10 == 0) {
        for (TChessMove move : moves)
          ASSERT_EQ(ChessMoveScore(position, move), reference::MoveScore(position, move))
              << start << " ply " << ply << " " << Utf16ToUtf8(MoveToStr(move));
      }
      if (ply % 5 == 0) {
        ASSERT_EQ(ChessBestMove(position, history), reference::BestMove(position, history))
            << start << " ply " << ply;
      }
      if (moves.empty())
        break;
      // Play the search's own move now and then, so the games reach its kind of positions.
      TChessMove move = moves[random() % moves.size()];
      if (ply % 4 == 1) {
        const std::u16string chosen = ChessBestMove(position, history);
        move = StrToMove(chosen.substr(chosen.rfind(u'/') + 1));
      }
      history.push_back(MoveToStr(move));
      DoMove(position, move);
    }
  }
}

TEST(ChessSearch, AskedToStopGivesNoMove) {
  const TChessPosition position =
      Fen("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
  // Stop at the first check, part-way through a move's replies, and late in the walk.
  for (int checksBeforeStop : {0, 1, 57, 5000}) {
    int checks = 0;
    const TChessStopCheck stop = [&] { return checks++ >= checksBeforeStop; };
    EXPECT_EQ(ChessBestMove(position, {}, stop), u"") << checksBeforeStop;
    // The stop is seen at its next check, not at the end of the walk.
    EXPECT_EQ(checks, checksBeforeStop + 1);
  }
  int checks = 0;
  EXPECT_EQ(ChessMoveScore(position, StrToMove(u"e2a6"), [&] { return ++checks > 3; }),
            ChessScoreBottom);
}

} // namespace
} // namespace qev::client
