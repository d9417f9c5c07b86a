// The chess engine on a board of the board data: start positions on the serving side, the status
// word after a move, the script's questions (legal moves, promotion texts, stalemate, mate), the
// hash two participants share, captions, the sets of piece pictures, and positions read back
// after random games compared with the outside engines' legal moves.
#include "client/games/gameEngine.chess.engine.h"
#include "client/services/config_manager.h"
#include "client/shell/Interf.custom.globals.h"
#include "client/shell/glob.h"
#include "common/utf.h"
#include "tests/client/games/chess_board_copy.h"
#include "tests/client/games/chess_fen_expect.h"
#include "tests/client/games/chess_perft.h"
#include "tests/client/games/chess_test_size.h"
#include "tests/client/games/game_data_test_support.h"
#include "tests/client/rooms/game_room_fixture.h"

#include <gtest/gtest.h>
#include <random>

namespace qev::client {
namespace {

using common::Utf16ToUtf8;
using testing::Fen;

using testing::TChessBoardCopy;

class ChessEngineTest : public ::testing::Test {
protected:
  ChessEngineTest() {
    Globals().App = std::make_unique<TConfigManager>(u"app");
    TConfigParam& sets =
        Globals().App->get(u"games").addLocalParam(u"set_of_chess_pieces", cpEnum, int32_t{1});
    sets.addEnum(u"alpha");
    sets.addEnum(u"merida");
  }
  ~ChessEngineTest() override { Globals().App.reset(); }
};

TEST_F(ChessEngineTest, CapablancaStartsOnTheServingSideWithRooksOnAAndJ) {
  TChessBoardCopy copy(chess_kind_capablanca);
  EXPECT_EQ(copy.board->numCols(), 10);
  EXPECT_EQ(copy.board->numRows(), 8);
  EXPECT_EQ(copy.BackRow(0), "rnabqkbcnr");
  EXPECT_EQ(copy.BackRow(7), "RNABQKBCNR");
  copy.engine->UpdateData();
  EXPECT_EQ(copy.engine->Position().castling, (TChessCastling{9, 0, 9, 0}));
  EXPECT_TRUE(copy.engine->iswhite());
  EXPECT_EQ(copy.engine->MoveList().size(), 28u);
  // a1 is dark, b1 and a8 light.
  EXPECT_EQ(copy.board->get(0, 7)->GetbackgroundColor(), 131);
  EXPECT_EQ(copy.board->get(1, 7)->GetbackgroundColor(), 87);
  EXPECT_EQ(copy.board->get(0, 0)->GetbackgroundColor(), 87);
}

TEST_F(ChessEngineTest, RandomStartsComeFromTheProcessGenerator) {
  ProcessRandom().Seed(99);
  TChessBoardCopy first(chess_kind_fischer_random);
  ProcessRandom().Seed(99);
  TChessBoardCopy second(chess_kind_fischer_random);
  EXPECT_EQ(first.BackRow(0), second.BackRow(0));
  first.engine->UpdateData();
  for (int32_t rook : first.engine->Position().castling)
    EXPECT_TRUE(rook >= 0 && (first.BackRow(0)[static_cast<size_t>(rook)] == 'r'))
        << first.BackRow(0);
}

TEST_F(ChessEngineTest, AMoveWritesTheStatusAndTheHistory) {
  TChessBoardCopy copy(chess_kind_traditional);
  copy.engine->UpdateData();
  EXPECT_TRUE(copy.engine->checkmove(u"E2E4"));
  EXPECT_FALSE(copy.engine->checkmove(u"e2e5"));
  copy.engine->domove(u"e2e4");
  const uint64_t status = copy.data.Status();
  EXPECT_EQ((status >> 18) & 0xFF, 15u * 4 + 2 + 1);
  EXPECT_FALSE(copy.engine->iswhite());
  copy.engine->UpdateData();
  EXPECT_EQ(copy.engine->MoveList().size(), 20u);
  EXPECT_EQ(copy.engine->Moves().Count(), 20);
  EXPECT_FALSE(copy.engine->checkmove(u"e2e4"));
  EXPECT_EQ(copy.history.GetValue().RawArray().Items.size(), 1u);
  EXPECT_EQ(copy.history.GetValue().RawArray().Items[0].ToText(), u"e2e4");
}

// An engine made anew on the serving side's board (the start of a room's next game) sets the
// start position up again on the field the first engine added: thirty games fit the board's bits.
TEST_F(ChessEngineTest, AnEngineMadeAnewSetsTheStartUpAgainOnTheSameField) {
  TChessBoardCopy copy(chess_kind_traditional);
  copy.engine->UpdateData();
  copy.engine->domove(u"e2e4");
  for (int game = 0; game < 30; ++game)
    copy.engine = dynamic_cast<TChessGameEngine*>(
        copy.board->chessGameEngine(chess_kind_traditional, &copy.history));
  ASSERT_NE(copy.engine, nullptr);
  copy.engine->UpdateData();
  EXPECT_EQ(copy.BackRow(6), "PPPPPPPP");
  EXPECT_TRUE(copy.engine->checkmove(u"e2e4"));
  copy.data.addData(u"flag", 1);
  EXPECT_EQ(copy.data.RequireField(u"flag").Start, 5u);
}

TEST_F(ChessEngineTest, PromotionsAreCodedAndDecoded) {
  TChessBoardCopy copy(chess_kind_traditional);
  TSquare* e7 = copy.board->get(4, 1);
  TSquare* e8 = copy.board->get(4, 0);
  EXPECT_EQ(copy.engine->encodemove(e7, e8, cptQueen), u"e7e8q");
  EXPECT_EQ(copy.engine->encodemove(e7, e8, 0), u"e7e8");
  EXPECT_EQ(copy.engine->encodemove(e7, e8, cptKing), u"*");
  EXPECT_EQ(copy.engine->encodemove(e7, e8, 1), u"*");
  const auto move = copy.engine->decodemove(u"e7e8q");
  ASSERT_TRUE(move);
  EXPECT_EQ(move->From, e7);
  EXPECT_EQ(move->To, e8);
  EXPECT_EQ(move->Promotion, cptQueen);
  EXPECT_FALSE(copy.engine->decodemove(u"e7"));
  EXPECT_FALSE(copy.engine->decodemove(u"z9e8"));
}

TEST_F(ChessEngineTest, TwoParticipantsShareTheHash) {
  TChessBoardCopy served(chess_kind_traditional);
  TChessBoardCopy other(chess_kind_traditional);
  served.engine->UpdateData();
  EXPECT_EQ(served.engine->Hash().substr(0, 2), u"w_");
  for (const char16_t* move : {u"e2e4", u"d7d5", u"e4d5"})
    served.engine->domove(move);
  // The peer gets the parameters' values as the room carries them.
  other.param.SetValue(served.param.GetValue());
  other.status.SetValue(served.status.GetValue());
  other.engine->UpdateData();
  served.engine->UpdateData();
  EXPECT_EQ(other.engine->Hash(), served.engine->Hash());
  EXPECT_EQ(served.engine->Hash().substr(0, 2), u"b_");
  EXPECT_TRUE(other.engine->iscaptured());
  EXPECT_EQ(other.engine->captionoflastcapture({}), u"black pawn");
}

TEST_F(ChessEngineTest, MateStalemateAndTheFiftyMoves) {
  const struct {
    const char* fen;
    bool mat, stealmate, check;
  } cases[] = {
      {"k7/8/1QK5/8/8/8/8/8 b - - 3 40", false, true, false},
      {"k7/1Q6/2K5/8/8/8/8/8 b - - 3 40", true, false, true},
      // The count is of half-moves: fifty moves of each side are 100 of them, and only then,
      // moves left or not, do the peers' clients agree on a draw.
      {"k7/8/2K5/8/8/8/8/1Q6 b - - 50 40", false, false, false},
      {"k7/8/2K5/8/8/8/8/1Q6 b - - 99 40", false, false, false},
      {"k7/8/2K5/8/8/8/8/1Q6 b - - 100 40", false, true, false},
      {"k7/8/2K5/8/8/8/8/1Q6 b - - 101 40", false, true, false},
      // A check at the hundredth is no draw by this count (a mate ends the game first).
      {"k7/8/2K5/8/8/8/8/Q7 b - - 100 40", false, false, true},
  };
  TChessBoardCopy copy(chess_kind_traditional);
  for (const auto& c : cases) {
    TChessPosition position = Fen(c.fen);
    position.isCheck = IsKingAttacked(position);
    copy.Receive(position);
    EXPECT_EQ(copy.engine->ismat(), c.mat) << c.fen;
    EXPECT_EQ(copy.engine->isstealmate(), c.stealmate) << c.fen;
    EXPECT_EQ(copy.engine->ischeck(), c.check) << c.fen;
  }
}

// Where the room is served, a board a participant sends is refereed by the engine: the player
// whose turn it is may make one legal move of the position, the other player nothing. The
// engine's own moves (domove, which writes square by square) pass as they are.
TEST_F(ChessEngineTest, AParticipantsBoardIsTakenOnlyAsALegalMoveOfThePlayerToMove) {
  testing::TGameDataRoom game(2);
  TConfigParam& status =
      game.Room->get(u"c__").addGlobalParam(u"chess_status", cpUInt64, uint64_t{0});
  TBoardExData data(nullptr, u"chess");
  data.InitConfig(nullptr, &status);
  TConfigParam& param = game.Room->get(u"c__").addGlobalParam(u"board", cpExData, &data, false);
  auto& board = dynamic_cast<TBoardExDataItem&>(*param.Obj());
  auto* engine =
      dynamic_cast<TChessGameEngine*>(board.chessGameEngine(chess_kind_traditional, nullptr));
  ASSERT_NE(engine, nullptr);
  data.Done();
  game.Seat(0, 1);
  game.Seat(1, 2);
  game.StartGame();
  game.Trusted(u"c__", u"activeplayer", Variant(int32_t{1}));
  // The board's array after the moves, from the start position.
  const auto boardAfter = [&](std::initializer_list<const char16_t*> moves) {
    TChessPosition position = Fen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    for (const char16_t* move : moves)
      DoMoveStr(position, move);
    std::vector<uint64_t> codes(static_cast<size_t>(board.Size()));
    ChessBoardToCodes(position.board, board.numCols(), board.numRows(), codes);
    std::vector<Variant> items;
    for (uint64_t code : codes)
      items.emplace_back(static_cast<int64_t>(code));
    return ArrayValue(std::move(items));
  };
  game.Trusted(u"c__", u"board", boardAfter({}));
  engine->UpdateData();
  const Variant start = param.GetValue();

  std::vector<Variant> extraQueen = start.RawArray().Items;
  extraQueen[static_cast<size_t>(4 * 8 + 3)] = Variant(int64_t{7}); // d4
  const Variant queenOnD4 = ArrayValue(std::move(extraQueen));
  const struct {
    const char* what;
    Variant board;
    uint32_t user;
    std::string error;
  } cases[] = {
      {"a legal move out of turn", boardAfter({u"e2e4"}), 2, "not_your_turn"},
      {"a pawn three squares on", boardAfter({u"e2e5"}), 1, "illegal_move"},
      {"a queen out of nowhere", queenOnD4, 1, "illegal_move"},
      {"two moves at once", boardAfter({u"e2e4", u"d2d4"}), 1, "illegal_move"},
      {"the knight's legal move", boardAfter({u"g1f3"}), 1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    game.Trusted(u"c__", u"board", start);
    engine->UpdateData();
    TChangeModeScope request(*game.Room, ChangeModeRequest, &game.User(c.user));
    game.Room->resetAllowed();
    EXPECT_EQ(testing::ErrorOf([&] { param.SetValue(c.board); }), c.error);
    EXPECT_TRUE(param.SameValue(param.GetValue(), c.error.empty() ? c.board : start));
  }

  game.Trusted(u"c__", u"board", start);
  engine->UpdateData();
  TChangeModeScope request(*game.Room, ChangeModeRequest, &game.User(1));
  game.Room->resetAllowed();
  EXPECT_EQ(testing::ErrorOf([&] { engine->domove(u"b1c3"); }), "");
  EXPECT_TRUE(param.SameValue(param.GetValue(), boardAfter({u"b1c3"})));
}

TEST_F(ChessEngineTest, CaptionsOfSquaresAndTheSetsOfPieces) {
  TChessBoardCopy copy(chess_kind_capablanca);
  EXPECT_EQ(copy.board->get(4, 6)->caption(), u"white pawn");
  EXPECT_EQ(copy.board->get(7, 0)->caption(), u"black chancelor");
  EXPECT_EQ(copy.board->get(2, 7)->caption(), u"white archbishop");
  EXPECT_EQ(copy.board->get(4, 4)->caption(), u"");
  EXPECT_EQ(copy.engine->PieceSet(), u"merida");
  copy.engine->SetPieceSet(u"alpha");
  EXPECT_EQ(copy.engine->PieceSet(), u"alpha");
  try {
    copy.engine->SetPieceSet(u"wood");
    ADD_FAILURE() << "an unknown set was taken";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "TBoardGameEngine.setOfChessPieces: Invalid value \"wood\"!");
  }
  EXPECT_EQ(copy.engine->PieceSet(), u"alpha");
  // Without a window there is no image manager: squares show no picture.
  EXPECT_EQ(copy.engine->GetImage(copy.board->get(0, 0)), nullptr);
}

// The FEN text of the position the engine read back from the board.
std::string FenOf(const TChessPosition& p) {
  const int files = IsTenFileBoard(p.board) ? 10 : 8;
  std::string fen;
  for (int rank = 7; rank >= 0; --rank) {
    int empty = 0;
    for (int file = 0; file < files; ++file) {
      const char c = static_cast<char>(p.board[static_cast<size_t>(ChessCell(file, rank))]);
      if (c == '.') {
        ++empty;
        continue;
      }
      if (empty)
        fen += std::to_string(empty);
      empty = 0;
      fen += c;
    }
    if (empty)
      fen += std::to_string(empty);
    if (rank)
      fen += '/';
  }
  fen += p.color ? " b " : " w ";
  std::string castling;
  for (int i = 0; i < 4; ++i)
    if (p.castling[static_cast<size_t>(i)] >= 0)
      castling += static_cast<char>((i < 2 ? 'A' : 'a') + p.castling[static_cast<size_t>(i)]);
  fen += castling.empty() ? "-" : castling;
  fen += " " + Utf16ToUtf8(p.enpassant) + " " + std::to_string(p.halfmove) + " " +
         std::to_string(p.fullmove);
  return fen;
}

TEST_F(ChessEngineTest, PositionsReadBackAfterRandomGamesHaveTheOutsideEnginesMoves) {
  const struct {
    int32_t kind;
    testing::TUciEngine engine;
  } kinds[] = {
      {chess_kind_fischer_random, {"stockfish", {"UCI_Chess960 value true"}}},
      {chess_kind_capablanca,
       {"fairy-stockfish", {"UCI_Variant value capablanca", "UCI_Chess960 value true"}}},
  };
  std::mt19937 random(5);
  ProcessRandom().Seed(5);
  for (const auto& k : kinds) {
    for (int game = 0; game < (testing::FullLengthChecks ? 6 : 2); ++game) {
      TChessBoardCopy copy(k.kind);
      copy.engine->UpdateData();
      for (int ply = 0; ply < 40 && !copy.engine->MoveList().empty(); ++ply) {
        const auto& moves = copy.engine->MoveList();
        copy.engine->domove(moves[random() % moves.size()]);
        copy.engine->UpdateData();
        if (ply % 8 != 7)
          continue;
        const std::string fen = FenOf(copy.engine->Position());
        const testing::TEnginePerft theirs = testing::EnginePerft(k.engine, fen, {}, 1);
        ASSERT_TRUE(theirs.error.empty()) << theirs.error;
        EXPECT_EQ(testing::PerftDivide(copy.engine->Position(), 1), theirs.divide) << fen;
      }
    }
  }
}

} // namespace
} // namespace qev::client
