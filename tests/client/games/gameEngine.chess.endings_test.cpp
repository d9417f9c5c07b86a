// The mate tables of a king and one piece against a lone king: the longest mates known for the
// queen and the rook, positions whose distance can be seen at a glance, the board's symmetries,
// and the tables checked against the client's own rules on placements drawn at random.
#include "client/games/gameEngine.chess.endings.h"
#include "client/games/gameEngine.chess.search.h"
#include "common/utf.h"
#include "tests/client/games/chess_fen_expect.h"

#include <gtest/gtest.h>
#include <random>

namespace qev::client {
namespace {

using common::Utf16ToUtf8;
using testing::Fen;

constexpr char16_t Pieces[] = {u'R', u'Q', u'A', u'C'};

TEST(ChessMateTables, TheLongestMatesAreTheKnownOnesAndFitTheSearchsTerm) {
  // With the queen a lone king is mated in at most 10 moves, with the rook in at most 16.
  EXPECT_EQ(chess::LongestMateDistance(false, u'Q'), 10);
  EXPECT_EQ(chess::LongestMateDistance(false, u'R'), 16);
  for (bool tenFiles : {false, true})
    for (char16_t piece : Pieces) {
      const int longest = chess::LongestMateDistance(tenFiles, piece);
      EXPECT_GT(longest, 0) << static_cast<char>(piece) << tenFiles;
      EXPECT_LT(longest, ChessMateHorizon) << static_cast<char>(piece) << tenFiles;
    }
  EXPECT_LT(ChessMateWeight * ChessMateHorizon, 100) << "the term stays below a pawn";
  EXPECT_FALSE(chess::HasMateTable(u'B'));
  EXPECT_FALSE(chess::HasMateTable(u'n'));
  EXPECT_EQ(chess::LongestMateDistance(false, u'N'), -1);
}

// The distance of a position with the lone king to move, where its three pieces stand.
int DistanceOf(const char* fen) {
  const TChessPosition position = Fen(fen);
  const bool tenFiles = IsTenFileBoard(position.board);
  int king = -1;
  int piece = -1;
  int lone = -1;
  for (int file = 0; file < (tenFiles ? 10 : 8); ++file)
    for (int rank = 0; rank < 8; ++rank) {
      const char16_t c = position.board[static_cast<std::size_t>(ChessCell(file, rank))];
      if (c == u'.')
        continue;
      // The lone king is the one to move.
      if (c == (position.color ? u'k' : u'K'))
        lone = ChessCell(file, rank);
      else if (c == u'K' || c == u'k')
        king = ChessCell(file, rank);
      else
        piece = ChessCell(file, rank);
    }
  const char16_t letter = position.board[static_cast<std::size_t>(piece)];
  return chess::MateDistance(tenFiles, letter, king, piece, lone);
}

TEST(ChessMateTables, PositionsSeenAtAGlance) {
  const struct {
    const char* fen;
    int distance;
  } cases[] = {
      {"R3k3/8/4K3/8/8/8/8/8 b - - 0 1", 0},       // mated
      {"k7/8/1K6/8/8/8/8/7R b - - 0 1", 1},        // Kb8 only, then Rh8
      {"7r/8/8/8/8/1k6/8/K7 w - - 0 1", 1},        // the same for black
      {"q3K3/8/4k3/8/8/8/8/8 w - - 0 1", 0},       // the queen has mated
      {"C4k4/10/5K4/10/10/10/10/10 b - - 0 1", 0}, // a chancellor on ten files
      {"k7/8/1Q6/8/8/8/8/K7 b - - 0 1", -1},       // stalemate
      {"8/8/8/8/8/8/1k6/1R5K b - - 0 1", -1},      // the king takes the rook
      {"8/8/8/8/8/8/8/Kk5R b - - 0 1", -1},        // kings side by side: no position
  };
  for (const auto& c : cases)
    EXPECT_EQ(DistanceOf(c.fen), c.distance) << c.fen;
}

struct TPlacement {
  int king;
  int piece;
  int lone;
};

// Three different squares of a board of `files` files, as cells, the kings not side by side.
TPlacement RandomPlacement(std::mt19937& random, int files) {
  std::uniform_int_distribution<int> file(0, files - 1);
  std::uniform_int_distribution<int> rank(0, 7);
  while (true) {
    const TPlacement p{ChessCell(file(random), rank(random)), ChessCell(file(random), rank(random)),
                       ChessCell(file(random), rank(random))};
    const bool apart = std::abs(ChessFileOf(p.king) - ChessFileOf(p.lone)) > 1 ||
                       std::abs(ChessRankOf(p.king) - ChessRankOf(p.lone)) > 1;
    if (p.king != p.piece && p.piece != p.lone && apart)
      return p;
  }
}

int Distance(bool tenFiles, char16_t piece, const TPlacement& p) {
  return chess::MateDistance(tenFiles, piece, p.king, p.piece, p.lone);
}

// Mirrored left to right, or top to bottom, a placement is as far from the mate.
TEST(ChessMateTables, MirroredPlacementsAreAsFarFromTheMate) {
  std::mt19937 random(7);
  for (bool tenFiles : {false, true})
    for (char16_t piece : Pieces) {
      const int files = tenFiles ? 10 : 8;
      const auto across = [files](int cell) {
        return ChessCell(files - 1 - ChessFileOf(cell), ChessRankOf(cell));
      };
      const auto upDown = [](int cell) {
        return ChessCell(ChessFileOf(cell), 7 - ChessRankOf(cell));
      };
      for (int i = 0; i < 2000; ++i) {
        const TPlacement p = RandomPlacement(random, files);
        const int distance = Distance(tenFiles, piece, p);
        EXPECT_EQ(Distance(tenFiles, piece, {across(p.king), across(p.piece), across(p.lone)}),
                  distance);
        EXPECT_EQ(Distance(tenFiles, piece, {upDown(p.king), upDown(p.piece), upDown(p.lone)}),
                  distance);
        EXPECT_EQ(chess::MateDistance(tenFiles, static_cast<char16_t>(piece + 32), p.king, p.piece,
                                      p.lone),
                  distance)
            << "either colour";
      }
    }
}

// The tables against the client's own rules: with the lone king to move a placement is mated
// (0) when it has no legal move and stands in check; lost in n when none of its moves takes the
// piece and each leads to a placement the other side wins, the slowest in n moves; and a
// placement with the stronger side to move is won in one more move than the nearest mate among
// its moves. Anything else cannot be forced (-1).
TEST(ChessMateTables, AgreeWithTheRulesMoveByMove) {
  constexpr int Unwon = 1000;
  std::mt19937 random(11);
  for (bool tenFiles : {false, true})
    for (char16_t piece : {u'R', u'Q', u'C'}) {
      if (tenFiles && piece == u'Q')
        continue;
      const int files = tenFiles ? 10 : 8;
      for (int i = 0; i < 1000; ++i) {
        const TPlacement p = RandomPlacement(random, files);
        TChessPosition position;
        position.board = EmptyChessBoard(files);
        position.board[static_cast<std::size_t>(p.king)] = u'K';
        position.board[static_cast<std::size_t>(p.piece)] = piece;
        position.board[static_cast<std::size_t>(p.lone)] = u'k';
        position.color = true;
        position.isCheck = IsKingAttacked(position);
        const TChessMoveList defences = GenerateLegalMoves(position);
        int expected = defences.empty() && position.isCheck ? 0 : -1;
        if (!defences.empty()) {
          int slowest = 0;
          for (TChessMove defence : defences) {
            if (ChessMoveTo(defence) == p.piece) {
              slowest = Unwon;
              break;
            }
            TChessPosition after = position;
            DoMove(after, defence);
            int won = Unwon;
            for (TChessMove attack : GenerateLegalMoves(after)) {
              const int king = ChessMoveFrom(attack) == p.king ? ChessMoveTo(attack) : p.king;
              const int at = ChessMoveFrom(attack) == p.piece ? ChessMoveTo(attack) : p.piece;
              const int left = chess::MateDistance(tenFiles, piece, king, at, ChessMoveTo(defence));
              if (left >= 0)
                won = std::min(won, left + 1);
            }
            slowest = std::max(slowest, won);
          }
          expected = slowest >= Unwon ? -1 : slowest;
        }
        EXPECT_EQ(Distance(tenFiles, piece, p), expected)
            << static_cast<char>(piece) << " on " << files << " files: king "
            << Utf16ToUtf8(SquareToStr(p.king)) << ", piece " << Utf16ToUtf8(SquareToStr(p.piece))
            << ", lone king " << Utf16ToUtf8(SquareToStr(p.lone));
      }
    }
}

} // namespace
} // namespace qev::client
