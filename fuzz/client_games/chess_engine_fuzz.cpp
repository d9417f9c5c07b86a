// Feeds a chess board of the board data what a peer or the service could send: a public array of
// any length and values, any status word, and move texts, through the engine's refresh, hash,
// captions and moves. Nothing may crash or read outside the board, and the position read back
// must stay a position of the board.
#include "client/games/gameEngine.chess.engine.h"
#include "fuzz/fuzz_target.h"
#include "tests/client/games/chess_board_copy.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace chess_engine_fuzz {

using namespace qev::client;

namespace {

constexpr std::size_t MaxSquares = 120;
constexpr std::size_t MaxMoves = 8;

void Check(bool condition) {
  if (!condition)
    std::abort();
}

using TFuzzBoard = qev::client::testing::TChessBoardCopy;

class TReader {
public:
  TReader(const uint8_t* data, std::size_t size) : fData(data), fSize(size) {}
  bool Empty() const { return fAt >= fSize; }
  uint8_t Byte() { return fAt < fSize ? fData[fAt++] : 0; }
  uint64_t Word() {
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
      value = (value << 8) | Byte();
    return value;
  }

private:
  const uint8_t* fData;
  std::size_t fSize;
  std::size_t fAt = 0;
};

void CheckPosition(const TChessPosition& position, int files) {
  for (int cell = 0; cell < ChessBoardCells; ++cell) {
    const int file = (cell - 35) / 15, rank = (cell - 35) % 15;
    const bool square = cell >= 35 && file < files && rank < 8;
    const char16_t c = position.board[static_cast<std::size_t>(cell)];
    Check(square ? (c == u'.' || PieceTypeOf(c) != cptNil) : c == u'#');
  }
  for (int32_t entry : position.castling)
    Check(entry >= -1 && entry < files);
  Check(position.enpassant == u"-" || StrToSquare(position.enpassant) >= 0);
}

} // namespace

QEV_FUZZ_TARGET(fuzz_client_chess_engine, const uint8_t* bytes, std::size_t size) {
  TReader in(bytes, size);
  const uint8_t kind = in.Byte();
  TFuzzBoard chess(kind % 5);
  const int files = chess.board->numCols();

  // The public array as a peer sends it: any length, any values, some of them not numbers.
  VarArray squares;
  const std::size_t count = in.Byte() % MaxSquares;
  for (std::size_t i = 0; i < count; ++i) {
    const uint8_t form = in.Byte();
    if (form % 7 == 0)
      squares.Items.emplace_back(std::u16string(u"x"));
    else
      squares.Items.emplace_back(
          Variant::OfInt(varUInt64, static_cast<int64_t>(form % 2 ? in.Word() : form % 40)));
  }
  chess.param.SetValue(Variant::OfArray(std::move(squares)));
  chess.status.SetValue(Variant::OfInt(varUInt64, static_cast<int64_t>(in.Word())));
  for (std::size_t move = 0; move < MaxMoves && !in.Empty(); ++move) {
    chess.engine->UpdateData();
    CheckPosition(chess.engine->Position(), files);
    (void)chess.engine->Hash();
    (void)chess.engine->captionoflastcapture({});
    for (int i = 0; i < chess.board->Size(); ++i)
      (void)chess.board->SquareAt(i)->caption();
    (void)chess.engine->ismat();
    (void)chess.engine->isstealmate();
    const uint8_t length = in.Byte() % 7;
    std::u16string text;
    for (uint8_t i = 0; i < length; ++i)
      text += static_cast<char16_t>(in.Byte());
    // A legal move now and then, so that games go on; else whatever the input says.
    if (!chess.engine->MoveList().empty() && length == 0)
      text = chess.engine->MoveList()[in.Byte() % chess.engine->MoveList().size()];
    (void)chess.engine->checkmove(text);
    (void)chess.engine->decodemove(text);
    chess.engine->domove(text);
  }
  chess.engine->UpdateData();
  CheckPosition(chess.engine->Position(), files);
  return 0;
}

} // namespace chess_engine_fuzz
