// The chess rules: encodings, the rules' edge cases, the faults mended (full move lists, castling
// with the king on its destination file, rights read without a king), and the fast routines
// compared with the plain ones over many positions from random games and random boards.
#include "client/games/gameEngine.chess.h"
#include "common/utf.h"
#include "tests/client/games/chess_fen_expect.h"
#include "tests/client/games/chess_reference.h"
#include "tests/client/games/chess_test_size.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>

namespace qev::client {
namespace {

using testing::ReadChessFen;

// The two standard starts serve both as fixed cases with known results and as starts for the
// random games further down.
const char* const StartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
const char* const CapablancaFen =
    "rnabqkbcnr/pppppppppp/10/10/10/10/PPPPPPPPPP/RNABQKBCNR w KQkq - 0 1";

using testing::Fen;

// Keeps the list's order, so a test can compare the exact sequence of generated moves and not only
// which moves are present.
std::vector<std::string> Texts(const TChessMoveList& moves) {
  std::vector<std::string> texts;
  for (TChessMove move : moves)
    texts.push_back(common::Utf16ToUtf8(MoveToStr(move)));
  return texts;
}

// Matches whole texts, so "e7e8" does not match "e7e8q". Castling has to be asked for the way the
// generator lists it, as the king moving onto its own rook's square, for example "e1h1".
bool Contains(const TChessMoveList& moves, const char* text) {
  const auto texts = Texts(moves);
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

TEST(ChessTexts, SquaresMovesAndPiecesRoundTrip) {
  // File and rank count from zero, with rank 0 on white's side, so file 4 and rank 1 give e2. The
  // text and the cell number must agree, because other tests index the board with the result of
  // StrToSquare.
  EXPECT_EQ(ChessCell(4, 1), 96);
  EXPECT_EQ(StrToSquare(u"e2"), 96);
  EXPECT_EQ(SquareToStr(96), u"e2");
  // Files run from a to j and ranks from 1 to 8, whatever the size of the board in play; a square
  // outside that range gives -1, not a cell.
  EXPECT_EQ(StrToSquare(u"k1"), -1);
  EXPECT_EQ(StrToSquare(u"a9"), -1);
  const TChessMove move = StrToMove(u"e7e8q");
  EXPECT_EQ(ChessMovePromotion(move), cptQueen);
  EXPECT_EQ(MoveToStr(move), u"e7e8q");
  // The numbers are file and rank of the origin, then of the destination, all from zero: e2 is 4/1
  // and e4 is 4/3. The plain move text follows them.
  EXPECT_EQ(MoveToStrWithCoords(StrToMove(u"e2e4")), u"4/1/4/3/e2e4");
  EXPECT_EQ(MoveToStrWithCoords(StrToMove(u"j7j8c")), u"9/6/9/7/j7j8c");
  EXPECT_EQ(ChessMovePromotion(StrToMove(u"e7e8K")), 0);  // kings and pawns are no promotion
  EXPECT_EQ(ChessMovePromotion(StrToMove(u"e7e8qq")), 0); // only a text of exactly five
  // Move 0 stands for "no move": a text that is too short and one with a square off the files both
  // give it.
  EXPECT_EQ(StrToMove(u"e7"), 0u);
  EXPECT_EQ(StrToMove(u"z9a1"), 0u);
  for (int type = 1; type <= 8; ++type)
    EXPECT_EQ(PieceTypeOf(PieceLetterOf(type)), type);
  EXPECT_EQ(PieceLetterOf(0), u'.');
  // A white piece's code is its type and a black piece's is its type plus 8, so the pawn, type 1,
  // gives 9 for black. An empty square is 0.
  EXPECT_EQ(BoardCodeOf(u'p'), 9);
  EXPECT_EQ(BoardCodeOf(u'Q'), 7);
  EXPECT_EQ(BoardCodeOf(u'.'), 0);
}

TEST(ChessRules, StartPositionsHaveTheirMoveCounts) {
  // Sixteen pawn moves and two jumps for each of the two knights make 20.
  EXPECT_EQ(GenerateLegalMoves(Fen(StartFen)).size(), 20u);
  // Twenty pawn moves and four knight moves, plus two jumps each for the archbishop on c1 and the
  // chancelor on h1, which also move like knights, make 28.
  EXPECT_EQ(GenerateLegalMoves(Fen(CapablancaFen)).size(), 28u);
}

TEST(ChessRules, PromotionListsEachPieceThenTheSameMoveWithoutPromotion) {
  const struct {
    const char* fen;
    std::vector<std::string> moves;
  } cases[] = {
      {"8/4P3/8/8/8/8/8/k6K w - - 0 1", {"e7e8q", "e7e8n", "e7e8b", "e7e8r", "e7e8"}},
      {"10/4P5/10/10/10/10/10/k8K w - - 0 1",
       {"e7e8q", "e7e8n", "e7e8b", "e7e8r", "e7e8a", "e7e8c", "e7e8"}},
      {"k6K/8/8/8/8/8/3p4/8 b - - 0 1", {"d2d1q", "d2d1n", "d2d1b", "d2d1r", "d2d1"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> pawnMoves;
    // The kings stand on the a file and the last file, so the first letter of the text is enough
    // to pick out the pawn's moves.
    for (const std::string& text : Texts(GenerateMoves(Fen(c.fen), cgfNone)))
      if (text[0] == 'e' || text[0] == 'd')
        pawnMoves.push_back(text);
    // The comparison includes the order: queen, knight, bishop, rook, on ten files archbishop and
    // chancelor, and last the bare move. A change in the generator's order fails here even if the
    // same moves come out.
    EXPECT_EQ(pawnMoves, c.moves) << c.fen;
  }
}

TEST(ChessRules, EnpassantSquareLastsOneMoveAndItsCaptureEmptiesThePawnsSquare) {
  TChessPosition position = Fen(StartFen);
  DoMoveStr(position, u"e2e4");
  EXPECT_EQ(position.enpassant, u"e3");
  DoMoveStr(position, u"g8f6");
  EXPECT_EQ(position.enpassant, u"-");

  // The captured pawn is on e5 while the capturing pawn lands on the empty e6. The move must
  // therefore clear a square it never touches, and take lastCapture from there: 9, the black pawn.
  position = Fen("4k3/8/8/3Pp3/8/8/8/4K3 w - e6 0 1");
  ASSERT_TRUE(Contains(GenerateLegalMoves(position), "d5e6"));
  DoMoveStr(position, u"d5e6");
  EXPECT_TRUE(position.afterEnpassant);
  EXPECT_EQ(position.lastCapture, 9);
  EXPECT_EQ(position.board[static_cast<std::size_t>(StrToSquare(u"e5"))], u'.');
  EXPECT_EQ(position.board[static_cast<std::size_t>(StrToSquare(u"e6"))], u'P');
  EXPECT_EQ(position.halfmove, 0);

  // The king also travels two squares here, as a pawn does on its double step, yet no en-passant
  // square may be left behind.
  position = Fen("r3k3/8/8/8/8/8/8/R3K2R w KQq - 0 1");
  DoMoveStr(position, u"e1g1");
  EXPECT_EQ(position.enpassant, u"-");
  EXPECT_TRUE(position.afterShortCastling);
}

TEST(ChessRules, CastlingIsRefusedThroughAttackedSquaresAndIntoCheck) {
  const struct {
    const char* fen;
    bool shortAllowed;
    bool longAllowed;
  } cases[] = {
      {"4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", true, true},
      {"3rk3/8/8/8/8/8/8/R3K2R w KQ - 0 1", true, false},  // d1 attacked
      {"4k3/8/8/8/8/8/8/R3K2r w Q - 0 1", false, false},   // in check
      {"4kr2/8/8/8/8/8/8/R3K2R w KQ - 0 1", false, true},  // f1 attacked
      {"4k1r1/8/8/8/8/8/8/R3K2R w KQ - 0 1", false, true}, // g1 attacked: into check
      {"1r2k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", true, true},  // b1 attacked: the king never passes
      {"4k3/8/8/8/8/8/8/RN2K2R w KQ - 0 1", true, false},  // b1 occupied
  };
  for (const auto& c : cases) {
    const TChessMoveList legal = GenerateLegalMoves(Fen(c.fen));
    // For short castling the king's path is e1, f1, g1, and for long castling e1, d1, c1. An
    // attack on any of these refuses the move, while b1 only has to be empty.
    EXPECT_EQ(Contains(legal, "e1h1"), c.shortAllowed) << c.fen;
    EXPECT_EQ(Contains(legal, "e1a1"), c.longAllowed) << c.fen;
  }
}

TEST(ChessRules, CastlingWithTheKingOnItsDestinationFileChecksTheKingsOwnSquare) {
  // Fischer random starts with the king already on g1 or c1, and a Capablanca random start with
  // the king on i1: castling moves only the rook, and is refused while the king is in check.
  const struct {
    const char* fen;
    const char* castling;
    bool allowed;
  } cases[] = {
      {"4k3/8/8/8/8/8/8/R5KR w H - 0 1", "g1h1", true},
      {"4k1r1/8/8/8/8/8/8/R5KR w H - 0 1", "g1h1", false},
      {"4k3/8/8/8/8/8/8/5RKR w H - 0 1", "g1h1", false}, // the rook's square f1 is taken
      {"4k3/8/8/8/8/8/8/RNK5 w A - 0 1", "c1a1", false}, // b1 occupied
      {"4k3/8/8/8/8/8/8/R1K5 w A - 0 1", "c1a1", true},
      {"2r1k3/8/8/8/8/8/8/R1K5 w A - 0 1", "c1a1", false},
      {"4k5/10/10/10/10/10/10/R7KR w J - 0 1", "i1j1", true},
      {"4k3r1/10/10/10/10/10/10/R7KR w J - 0 1", "i1j1", false},
  };
  for (const auto& c : cases) {
    TChessPosition position = Fen(c.fen);
    // A letter such as H or J in the position names the rook's file. On eight files the short side
    // ends with king g1 and rook f1, on ten files with king i1 and rook h1, so a king already
    // there stays put.
    EXPECT_EQ(Contains(GenerateLegalMoves(position), c.castling), c.allowed) << c.fen;
    // A refused castling is not in the legal list, so there is no result to check for it.
    if (!c.allowed)
      continue;
    DoMoveStr(position, common::Utf8ToUtf16(c.castling));
    // The move's destination holds the king's own rook. One of these flags being set shows that it
    // was carried out as castling and not as a capture of that rook.
    EXPECT_TRUE(position.afterShortCastling || position.afterLongCastling);
  }
}

TEST(ChessRules, CastlingTextsOfTheKingMoveCastleWithTheRook) {
  const struct {
    const char* fen;
    const char16_t* text;
    const char16_t* king;
    const char16_t* rook;
  } cases[] = {
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", u"e1g1", u"g1", u"f1"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", u"e1c1", u"c1", u"d1"},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", u"e8g8", u"g8", u"f8"},
      {"r4k3r/10/10/10/10/10/10/R4K3R w KQkq - 0 1", u"f1i1", u"i1", u"h1"},
      {"r4k3r/10/10/10/10/10/10/R4K3R b KQkq - 0 1", u"f8c8", u"c8", u"d8"},
  };
  // Here the text names the king's destination instead of the rook's square. On ten files the king
  // goes from f1 to i1 or from f8 to c8, three files, so castling cannot be recognised by a step
  // of exactly two.
  for (const auto& c : cases) {
    TChessPosition position = Fen(c.fen);
    const bool black = position.color;
    DoMoveStr(position, c.text);
    EXPECT_EQ(position.board[static_cast<std::size_t>(StrToSquare(c.king))], black ? u'k' : u'K')
        << common::Utf16ToUtf8(c.text);
    EXPECT_EQ(position.board[static_cast<std::size_t>(StrToSquare(c.rook))], black ? u'r' : u'R')
        << common::Utf16ToUtf8(c.text);
    // Entries 0 and 1 are white's short and long rights, 2 and 3 black's. Castling on one side
    // uses up both rights of that colour.
    EXPECT_EQ(position.castling[black ? 2u : 0u], -1);
    EXPECT_EQ(position.castling[black ? 3u : 1u], -1);
  }
}

TEST(ChessRules, CapturingARookOnItsCastlingSquareClearsThatRight) {
  TChessPosition position = Fen("r3k2r/8/8/8/8/8/6B1/R3K2R w KQkq - 0 1");
  // The bishop takes the rook on a8, so only black's long right, the last entry, goes. In the next
  // move the h8 rook leaves its square and takes on h1, which ends the short rights of both
  // colours at once.
  DoMoveStr(position, u"g2a8");
  EXPECT_EQ(position.castling, (TChessCastling{7, 0, 7, -1}));
  EXPECT_EQ(position.lastCapture, 12);
  DoMoveStr(position, u"h8h1");
  EXPECT_EQ(position.castling, (TChessCastling{-1, 0, -1, -1}));
}

TEST(ChessRules, CastlingRightsFromTexts) {
  const struct {
    const char* board;
    const char* rights;
    TChessCastling expected;
  } cases[] = {
      {"r3k2r/8/8/8/8/8/8/R3K2R", "KQkq", {7, 0, 7, 0}},
      {"r3k2r/8/8/8/8/8/8/R3K2R", "Kq", {7, -1, -1, 0}},
      {"1r2k1rr/8/8/8/8/8/8/1R2K1RR", "KQkq", {6, 1, 6, 1}},     // the rook closest to the king
      {"1r2k1rr/8/8/8/8/8/8/1R2K1RR", "HBhb", {7, 1, 7, 1}},     // the rook on the named file
      {"1r2k1rr/8/8/8/8/8/8/1R2K1RR", "CDcd", {-1, -1, -1, -1}}, // no rook there
      {"r4k3r/10/10/10/10/10/10/R4K3R", "JAja", {9, 0, 9, 0}},
      {"r3k2r/8/8/8/8/8/8/R6R", "KQkq", {-1, -1, 7, 0}}, // no white king: white keeps none
      {"r6r/8/8/8/8/8/8/8", "KQkq", {-1, -1, -1, -1}},
  };
  for (const auto& c : cases) {
    // The position starts without rights, so the expected entries can come only from the text read
    // next. An entry is the rook's file from zero, or -1 for no right.
    TChessPosition position = Fen(std::string(c.board) + " w - - 0 1");
    SetCastlingFromText(position, common::Utf8ToUtf16(c.rights));
    EXPECT_EQ(position.castling, c.expected) << c.board << " " << c.rights;
  }
}

TEST(ChessRules, MaterialIsSeenFromTheSideToMove) {
  TChessPosition position = Fen("4k3/8/8/8/8/8/8/QR2K3 w - - 0 1");
  // Queen and rook count 1400 together. The same board gives the opposite sign once black is to
  // move, and black's archbishop and chancelor give -1550 with white to move.
  EXPECT_EQ(EvaluateMaterial(position), 1400);
  position.color = true;
  EXPECT_EQ(EvaluateMaterial(position), -1400);
  EXPECT_EQ(EvaluateMaterial(Fen("ac2k5/10/10/10/10/10/10/4K5 w - - 0 1")), -1550);
}

TEST(ChessRules, AMoveListHoldsEveryMove) {
  // Fifteen queens on a 10 x 8 board: beyond the two hundred moves that once were the limit.
  const TChessPosition position = Fen("3Q2Q3/Q4Q4/2Q3Q3/Q4Q3Q/3Q2Q3/1Q4Q3/4Q4Q/k7K1 w - - 0 1");
  const TChessMoveList moves = GenerateMoves(position, cgfNone);
  EXPECT_GT(moves.size(), 200u);
  // The lists are compared with their order, so a list cut short or filled differently fails even
  // when it is longer than 200.
  EXPECT_EQ(moves, reference::GenerateMoves(position, cgfNone));
}

TEST(ChessRules, MovesOffTheBoardAreNotApplied) {
  TChessPosition position = Fen(StartFen);
  const TChessPosition before = position;
  // Neither cell number belongs to a square in play, so this checks that the move itself is
  // refused, apart from any reading of texts.
  DoMove(position, MakeChessMove(0, 209));
  DoMoveStr(position, u"i2i4"); // files i and j are not on an 8-file board
  DoMoveStr(position, u"??");
  EXPECT_EQ(position.board, before.board);
  EXPECT_EQ(position.color, before.color);
}

// Compares every routine of the fast rules with the plain ones in one position, and for each
// generated move the positions after it.
void ExpectSameAsReference(const TChessPosition& position, const std::string& where) {
  // Each flag is tried on its own, since castling and attack mode change what the generator lists.
  for (unsigned flags : {cgfNone, cgfCastling, cgfAttackMode}) {
    ASSERT_EQ(GenerateMoves(position, flags), reference::GenerateMoves(position, flags))
        << where << " flags " << flags;
  }
  ASSERT_EQ(IsKingAttacked(position), reference::IsKingAttacked(position)) << where;
  ASSERT_EQ(GenerateLegalMoves(position), reference::GenerateLegalMoves(position)) << where;
  ASSERT_EQ(EvaluateMaterial(position), reference::EvaluateMaterial(position)) << where;
  // These moves are not filtered for legality, so the two versions must also agree after moves
  // that leave the king attacked.
  for (TChessMove move : GenerateMoves(position, cgfCastling)) {
    // Each move is applied to fresh copies; otherwise a difference from one move would carry over
    // into the next.
    TChessPosition fast = position;
    TChessPosition plain = position;
    DoMove(fast, move);
    reference::DoMove(plain, move);
    const std::string after = where + " after " + common::Utf16ToUtf8(MoveToStr(move));
    ASSERT_EQ(fast.board, plain.board) << after;
    ASSERT_EQ(fast.color, plain.color) << after;
    ASSERT_EQ(fast.castling, plain.castling) << after;
    ASSERT_EQ(fast.enpassant, plain.enpassant) << after;
    ASSERT_EQ(fast.halfmove, plain.halfmove) << after;
    ASSERT_EQ(fast.fullmove, plain.fullmove) << after;
    ASSERT_EQ(fast.afterShortCastling, plain.afterShortCastling) << after;
    ASSERT_EQ(fast.afterLongCastling, plain.afterLongCastling) << after;
    ASSERT_EQ(fast.afterEnpassant, plain.afterEnpassant) << after;
    ASSERT_EQ(fast.afterTrans, plain.afterTrans) << after;
    ASSERT_EQ(fast.isCheck, plain.isCheck) << after;
    ASSERT_EQ(fast.lastCapture, plain.lastCapture) << after;
  }
}

// The set covers rooks and kings away from their usual files, kings already on a castling
// destination file and boards of ten files. The last entry offers a promotion by capture on b8 and
// an en-passant capture on d6 from the start.
const char* const GameStarts[] = {
    StartFen,
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w HFhf - 0 1",
    "nrkbbqrn/pppppppp/8/8/8/8/PPPPPPPP/NRKBBQRN w GBgb - 0 1",
    CapablancaFen,
    "rnbqckabnr/pppppppppp/10/10/10/10/PPPPPPPPPP/RNBQCKABNR w KQkq - 0 1",
    "rnbqcanbkr/pppppppppp/10/10/10/10/PPPPPPPPPP/RNBQCANBKR w JAja - 0 1",
    "1r3k3r/2P6p/10/3pP5/10/10/p8P/R3K4R w KQk d6 0 30",
};

TEST(ChessFastRules, AgreeWithThePlainRulesOverRandomGames) {
  // One generator with a fixed seed runs through all starts and games in turn. Adding a start or
  // changing a game's length therefore shifts the moves of every later game.
  std::mt19937 random(20261212);
  for (const char* start : GameStarts) {
    for (int game = 0; game < (testing::FullLengthChecks ? 6 : 2); ++game) {
      TChessPosition position = Fen(start);
      // Odd games pick from the pseudo-legal moves, so kings get taken and boards get strange.
      const bool anyMove = game % 2 == 1;
      for (int ply = 0; ply < (testing::FullLengthChecks ? 120 : 40); ++ply) {
        ExpectSameAsReference(position, std::string(start) + " game " + std::to_string(game) +
                                            " ply " + std::to_string(ply));
        // A failed ASSERT inside the helper returns only from the helper. Without this check the
        // game would go on and report the same difference again and again.
        if (::testing::Test::HasFatalFailure())
          return;
        const TChessMoveList moves =
            anyMove ? GenerateMoves(position, cgfCastling) : GenerateLegalMoves(position);
        // A finished game has no move to pick, and the remainder by a size of zero below would be
        // undefined.
        if (moves.empty())
          break;
        DoMove(position, moves[random() % moves.size()]);
      }
    }
  }
}

TEST(ChessFastRules, AgreeWithThePlainRulesOnRandomBoards) {
  std::mt19937 random(44);
  // The sixteen letters include archbishop and chancelor, which are placed on eight-file boards
  // too. The index stays below 16 and so never reaches the terminating zero.
  const char16_t pieces[] = u"PNBRACQKpnbracqk";
  for (int round = 0; round < (testing::FullLengthChecks ? 400 : 80); ++round) {
    // Rounds 0, 3, 6 and so on use ten files, the others eight.
    const int files = round % 3 == 0 ? 10 : 8;
    TChessPosition position;
    position.board = EmptyChessBoard(files);
    position.extendedPieces = files == 10;
    for (int file = 0; file < files; ++file)
      for (int rank = 0; rank < 8; ++rank)
        if (random() % 3 == 0)
          position.board[static_cast<std::size_t>(ChessCell(file, rank))] = pieces[random() % 16];
    position.color = random() % 2 == 1;
    // On eight files the remainder is 0 to 8, so the entry is -1 to 7: no right, or any file. The
    // square named may hold no rook, and the colour may have no king.
    for (auto& entry : position.castling)
      entry = static_cast<std::int32_t>(random() % (files + 1)) - 1;
    // Rank index 2 or 5 is the third or sixth rank, where a double step leaves its square. Neither
    // the side to move nor a pawn beside it is considered, so both versions must treat meaningless
    // squares alike.
    position.enpassant =
        SquareToStr(ChessCell(static_cast<int>(random() % files), random() % 2 ? 2 : 5));
    ExpectSameAsReference(position, "random board " + std::to_string(round));
    if (::testing::Test::HasFatalFailure())
      return;
  }
}

} // namespace
} // namespace qev::client
