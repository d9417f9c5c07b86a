// The chess engine's encodings: random start rows drawn from the process's generator (every
// Fischer random start reached about equally often), the status word bit by bit and against bad
// values from peers, the hash, move and search texts, and the pieces' pictures and captions.
#include "client/games/gameEngine.chess.status.h"
#include "client/shell/Interf.custom.globals.h"
#include "common/digest.h"
#include "common/utf.h"
#include "tests/client/games/chess_fen_expect.h"

#include <gtest/gtest.h>
#include <map>
#include <set>

namespace qev::client {
namespace {

using common::Utf16ToUtf8;
using testing::Fen;

std::u16string DrawRow(std::int32_t kind) {
  return ChessStartRow(kind, [](std::uint32_t range) { return ProcessRandom().Below(range); });
}

// The rules every random row keeps: the pieces of the kind, the king between the rooks, the
// bishops on files of both colours, and (ten files) the queen and the archbishop too.
std::string BrokenRule(const std::u16string& row, bool tenFiles) {
  std::u16string sorted = row;
  std::sort(sorted.begin(), sorted.end());
  if (sorted != (tenFiles ? u"abbcknnqrr" : u"bbknnqrr"))
    return "pieces";
  const std::size_t rook = row.find(u'r'), king = row.find(u'k'), last = row.rfind(u'r');
  if (!(rook < king && king < last))
    return "king outside the rooks";
  if (row.find(u'b') % 2 == row.rfind(u'b') % 2)
    return "bishops on one colour";
  if (tenFiles && row.find(u'q') % 2 == row.find(u'a') % 2)
    return "queen and archbishop on one colour";
  return {};
}

TEST(ChessStartRows, FixedKindsAndUnknownKinds) {
  const auto never = [](std::uint32_t) -> std::uint32_t {
    ADD_FAILURE() << "a fixed start drew a number";
    return 0;
  };
  EXPECT_EQ(ChessStartRow(chess_kind_traditional, never), u"rnbqkbnr");
  EXPECT_EQ(ChessStartRow(chess_kind_gothic, never), u"rnbqckabnr");
  EXPECT_EQ(ChessStartRow(chess_kind_capablanca, never), u"rnabqkbcnr");
  EXPECT_EQ(ChessStartRow(77, never), u"rnbqkbnr");
  EXPECT_EQ(ChessStartRow(-1, never), u"rnbqkbnr");
}

TEST(ChessStartRows, FischerRandomReachesAll960AboutEquallyOften) {
  ProcessRandom().Seed(20260);
  constexpr int PerStart = 40;
  std::map<std::u16string, int> seen;
  for (int i = 0; i < 960 * PerStart; ++i) {
    const std::u16string row = DrawRow(chess_kind_fischer_random);
    ASSERT_EQ(BrokenRule(row, false), "") << Utf16ToUtf8(row);
    ++seen[row];
  }
  ASSERT_EQ(seen.size(), 960u);
  // Pearson's statistic over 959 degrees of freedom has mean 959 and deviation about 44; a
  // generator leaning towards some starts lands far above.
  double chiSquare = 0;
  for (const auto& [row, count] : seen)
    chiSquare += double(count - PerStart) * double(count - PerStart) / PerStart;
  EXPECT_LT(chiSquare, 959 + 5 * 44) << chiSquare;
  EXPECT_GT(chiSquare, 959 - 5 * 44) << chiSquare;
}

TEST(ChessStartRows, CapablancaRandomKeepsItsRulesAndRepeatsForASeed) {
  ProcessRandom().Seed(7);
  std::vector<std::u16string> first;
  std::set<std::u16string> distinct;
  for (int i = 0; i < 3000; ++i) {
    first.push_back(DrawRow(chess_kind_capablanca_random));
    ASSERT_EQ(BrokenRule(first.back(), true), "") << Utf16ToUtf8(first.back());
    distinct.insert(first.back());
  }
  EXPECT_GT(distinct.size(), 2800u);
  ProcessRandom().Seed(7);
  for (const std::u16string& row : first)
    ASSERT_EQ(DrawRow(chess_kind_capablanca_random), row);
}

TEST(ChessStatus, AfterE2E4) {
  TChessPosition position = Fen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  DoMoveStr(position, u"e2e4");
  const std::uint64_t status = ChessStatusOf(position, 1);
  EXPECT_EQ(status & 1u, 1u) << "bit 0 is the room's";
  EXPECT_TRUE(ChessStatusBit(status, ChessStatusBlack));
  EXPECT_EQ((status >> 18) & 0xFF, 15u * 4 + 2 + 1);
  EXPECT_EQ((status >> 2) & 0xFFFF, 0x1818u) << "rooks on h and a for both sides";
  EXPECT_EQ(ChessStatusHalfmove(status), 0);
  EXPECT_EQ((status >> 38) & 0xFFF, 1u);
  EXPECT_EQ(status >> 55, 0u);
  EXPECT_EQ(ChessStatusOf(position, 0) & 1u, 0u);

  TChessPosition read = Fen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR w - - 9 9");
  ReadChessStatus(status, read);
  EXPECT_EQ(read.enpassant, u"e3");
  EXPECT_TRUE(read.color);
  EXPECT_EQ(read.castling, (TChessCastling{7, 0, 7, 0}));
  EXPECT_EQ(read.halfmove, 0);
  EXPECT_EQ(read.fullmove, 1);
}

TEST(ChessStatus, EveryFieldRoundTrips) {
  TChessPosition position =
      Fen("r1b1k2bnr/ppp1qpcppp/2n1p1a3/3pP5/3P6/2N2N4/PPP2PPPPP/R1BQKCAB1R b Kq d6 37 1234");
  position.lastCapture = 14;
  position.afterShortCastling = position.afterEnpassant = position.afterTrans = true;
  position.isCheck = true;
  const std::uint64_t status = ChessStatusOf(position, 0);
  TChessPosition read = Fen("10/10/10/10/10/10/10/10 w - - 0 1");
  ReadChessStatus(status, read);
  EXPECT_EQ(read.color, position.color);
  EXPECT_EQ(read.castling, position.castling);
  EXPECT_EQ(read.enpassant, u"d6");
  EXPECT_EQ(read.halfmove, 37);
  EXPECT_EQ(read.fullmove, 1234);
  EXPECT_EQ(read.lastCapture, 14);
  EXPECT_TRUE(read.afterShortCastling && read.afterEnpassant && read.afterTrans && read.isCheck);
  EXPECT_FALSE(read.afterLongCastling);
  EXPECT_EQ(ChessStatusOf(read, 0), status);
}

TEST(ChessStatus, ValuesNamingNoSquareOfTheBoardReadAsNone) {
  const struct {
    const char* fen;
    std::uint64_t enpassant; // bits 18..25
    std::uint64_t castling;  // entry 0, bits 2..5
    const char16_t* readEnpassant;
    std::int32_t readRook;
  } cases[] = {
      // File i on an 8-file board; the last cell of a column; far past the board's cells.
      {"8/8/8/8/8/8/8/4K2R w - - 0 1", 15 * 8 + 5 + 1, 8 + 1, u"-", -1},
      {"8/8/8/8/8/8/8/4K2R w - - 0 1", 15 * 3 + 12 + 1, 15, u"-", -1},
      {"8/8/8/8/8/8/8/4K2R w - - 0 1", 255, 0, u"-", -1},
      {"10/10/10/10/10/10/10/4K4R w - - 0 1", 15 * 9 + 5 + 1, 9 + 1, u"j6", 9},
      {"10/10/10/10/10/10/10/4K4R w - - 0 1", 15 * 10 + 2 + 1, 10 + 1, u"-", -1},
  };
  for (const auto& c : cases) {
    TChessPosition read = Fen(c.fen);
    ReadChessStatus((c.enpassant << 18) | (c.castling << 2), read);
    EXPECT_EQ(Utf16ToUtf8(read.enpassant), Utf16ToUtf8(c.readEnpassant)) << c.enpassant;
    EXPECT_EQ(read.castling[0], c.readRook) << c.castling;
  }
}

TEST(ChessBoardCodes, SquaresToBoardAndBack) {
  // Row 0 is black's back row; 17 to 31 are no piece; a short array reads empty past its end.
  std::vector<std::uint64_t> codes(64, 0);
  codes[0] = 12;  // black rook a8
  codes[4] = 16;  // black king e8
  codes[60] = 8;  // white king e1
  codes[52] = 1;  // white pawn e2
  codes[63] = 31; // nothing on h1
  codes[7] = 17;  // nothing on h8
  const TChessBoardData board = ChessBoardFromCodes(codes, 8, 8);
  EXPECT_EQ(board, Fen("r3k3/8/8/8/8/8/4P3/4K3 w - - 0 1").board);
  std::vector<std::uint64_t> back(64, 99);
  ChessBoardToCodes(board, 8, 8, back);
  codes[63] = codes[7] = 0;
  EXPECT_EQ(back, codes);

  EXPECT_EQ(ChessBoardFromCodes(std::span(codes).first(5), 8, 8),
            Fen("r3k3/8/8/8/8/8/8/8 w - - 0 1").board);
  // A board wider and higher than the rules' keeps its extra squares out of the mailbox.
  std::vector<std::uint64_t> wide(12 * 9, 7);
  const TChessBoardData ten = ChessBoardFromCodes(wide, 12, 9);
  EXPECT_EQ(ten, Fen("QQQQQQQQQQ/QQQQQQQQQQ/QQQQQQQQQQ/QQQQQQQQQQ/QQQQQQQQQQ/QQQQQQQQQQ/"
                     "QQQQQQQQQQ/QQQQQQQQQQ w - - 0 1")
                     .board);
  ChessBoardToCodes(ten, 12, 9, wide);
  EXPECT_EQ(wide[11], 0u);
  EXPECT_EQ(wide[12 * 8], 0u);
  EXPECT_EQ(wide[12 * 7 + 9], 7u);
}

TEST(ChessHash, SameOnEqualPositionsAndSideToMoveFirst) {
  const TChessPosition start = Fen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  const std::u16string hash = ChessHash(start);
  ASSERT_EQ(hash.size(), 34u);
  EXPECT_EQ(hash.substr(0, 2), u"w_");
  // The text hashed: ranks from 8 down, castling entries as letters, the en-passant square.
  EXPECT_EQ(Utf16ToUtf8(hash.substr(2)),
            common::Md5Hex("rnbqkbnrpppppppp................................PPPPPPPPRNBQKBNR"
                           "ibib-"));
  TChessPosition moved = start;
  DoMoveStr(moved, u"e2e4");
  EXPECT_EQ(ChessHash(moved).substr(0, 2), u"b_");
  EXPECT_NE(ChessHash(moved).substr(2), hash.substr(2));
  // The counters do not count.
  TChessPosition later = start;
  later.halfmove = 7;
  later.fullmove = 30;
  EXPECT_EQ(ChessHash(later), hash);
}

TEST(ChessMoveTexts, DecodedOnTheBoardsSize) {
  const struct {
    const char16_t* text;
    int cols, rows;
    std::optional<TChessMoveAt> move;
  } cases[] = {
      {u"e2e4", 8, 8, TChessMoveAt{{4, 6}, {4, 4}, 0}},
      {u"E2E4", 8, 8, TChessMoveAt{{4, 6}, {4, 4}, 0}},
      {u"e7e8q", 8, 8, TChessMoveAt{{4, 1}, {4, 0}, cptQueen}},
      {u"j7j8c", 10, 8, TChessMoveAt{{9, 1}, {9, 0}, cptChancelor}},
      {u"e7e8x", 8, 8, TChessMoveAt{{4, 1}, {4, 0}, 0}},
      {u"j2j4", 8, 8, std::nullopt},
      {u"e0e4", 8, 8, std::nullopt},
      {u"e9e4", 8, 8, std::nullopt},
      {u"e2e", 8, 8, std::nullopt},
      {u"?x!!", 8, 8, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DecodeChessMoveText(c.text, c.cols, c.rows), c.move) << Utf16ToUtf8(c.text);
}

TEST(ChessMoveTexts, SearchResultsOnTheBoardsSize) {
  const struct {
    const char16_t* text;
    std::optional<TChessMoveAt> move;
  } cases[] = {
      {u"4/1/4/3/e2e4", TChessMoveAt{{4, 6}, {4, 4}, 0}},
      {u"2/6/1/7/c7b8q", TChessMoveAt{{2, 1}, {1, 0}, cptQueen}},
      {u"2/6/1/7/c7b8", TChessMoveAt{{2, 1}, {1, 0}, 0}},
      {u"9/1/9/3/j2j4", std::nullopt},
      {u"4/1/4/8/e2e9", std::nullopt},
      {u"4/-1/4/3/e2e4", std::nullopt},
      {u"4/1/4/3", std::nullopt},
      {u"", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DecodeChessSearchResult(c.text, 8, 8), c.move) << Utf16ToUtf8(c.text);
}

TEST(ChessPieces, PictureNames) {
  const struct {
    std::uint64_t code;
    const char16_t* name;
  } cases[] = {
      {0, u""},
      {1, u"chess/wood/wP.png"},
      {5, u"chess/wood/wB.png"},
      {6, u"chess/wood/wQ.png"},
      {7, u"chess/wood/wQ.png"},
      {8, u"chess/wood/wK.png"},
      {9, u"chess/wood/bP.png"},
      {12, u"chess/wood/bR.png"},
      {14, u"chess/wood/bQ.png"},
      {16, u"chess/wood/bK.png"},
      {17, u""},
      {31, u""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ChessPieceImageName(u"wood", c.code), c.name) << c.code;
}

// A language with genders: "^1" marks a feminine key, and "white" and "black" have two forms.
class TTableTexts : public TChessCaptionTexts {
public:
  std::u16string Text(std::u16string_view key, int gender) override {
    Asked.push_back(Utf16ToUtf8(key) + "/" + std::to_string(gender));
    if (key == u"white")
      return gender == 1 ? u"blanche" : u"blanc";
    if (key == u"black")
      return gender == 1 ? u"noire" : u"noir";
    return std::u16string(key);
  }
  int Gender(std::u16string_view key, int defaultGender) override {
    if (key == u"queen")
      return 1;
    if (key == u"rook")
      return 0;
    return defaultGender;
  }
  bool RightToLeft() override { return Rtl; }

  bool Rtl = false;
  std::vector<std::string> Asked;
};

TEST(ChessPieces, CaptionsByGenderAndDirection) {
  TTableTexts texts;
  const struct {
    std::uint64_t code;
    bool rtl;
    const char16_t* caption;
  } cases[] = {
      {1, false, u"blanche pawn"}, // pawn and rook default to form 1
      {4, false, u"blanc rook"},   // unless the language says otherwise
      {7, false, u"blanche queen"},
      {16, false, u"noir king"},
      {14, false, u"noir chancelor"},
      {13, false, u"noir archbishop"},
      {10, true, u"knight noir"},
      {0, false, u""},
      {17, false, u""},
  };
  for (const auto& c : cases) {
    texts.Rtl = c.rtl;
    EXPECT_EQ(Utf16ToUtf8(ChessPieceCaption(c.code, texts)), Utf16ToUtf8(c.caption)) << c.code;
  }
}

} // namespace
} // namespace qev::client
