// Plays games chosen by the input through the chess rules: from a position text (FEN) or from a
// board laid out by the input bytes, each byte picks a legal move, any generated move, or a
// move text. After every move the board must still be a board, and the fast rules must agree
// with the plain ones.
#include "client/games/gameEngine.chess.h"
#include "fuzz/fuzz_target.h"
#include "tests/client/games/chess_fen.h"
#include "tests/client/games/chess_reference.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace chess_fuzz {

using namespace qev::client;

namespace {

constexpr std::size_t MaxPlies = 48;

void Check(bool condition) {
  if (!condition)
    std::abort();
}

bool IsPieceLetter(char16_t c) {
  return PieceTypeOf(c) != cptNil;
}

void CheckConsistent(const TChessPosition& position, bool tenFiles) {
  const int files = tenFiles ? 10 : 8;
  for (int cell = 0; cell < ChessBoardCells; ++cell) {
    const int file = (cell - 35) / 15;
    const int rank = (cell - 35) % 15;
    const bool square = cell >= 35 && file < files && rank >= 0 && rank < 8;
    const char16_t c = position.board[static_cast<std::size_t>(cell)];
    Check(square ? (c == u'.' || IsPieceLetter(c)) : c == u'#');
  }
  for (std::int32_t entry : position.castling)
    Check(entry >= -1 && entry < files);
  Check(position.enpassant == u"-" ||
        (position.enpassant.size() == 2 && StrToSquare(position.enpassant) >= 0));
  Check(position.isCheck == reference::IsKingAttacked(position));
}

void CompareWithReference(const TChessPosition& position) {
  for (unsigned flags : {cgfNone, cgfCastling, cgfAttackMode})
    Check(GenerateMoves(position, flags) == reference::GenerateMoves(position, flags));
  Check(GenerateLegalMoves(position) == reference::GenerateLegalMoves(position));
  Check(IsKingAttacked(position) == reference::IsKingAttacked(position));
  Check(EvaluateMaterial(position) == reference::EvaluateMaterial(position));
}

// A board from raw bytes: each byte of the first 80 gives one square.
std::size_t LayOutBoard(const uint8_t* data, std::size_t size, TChessPosition& position) {
  static constexpr char16_t Contents[] = u"PNBRACQKpnbracqk................";
  const bool tenFiles = size > 0 && (data[0] & 2) != 0;
  const int files = tenFiles ? 10 : 8;
  position.board = EmptyChessBoard(files);
  position.extendedPieces = tenFiles;
  std::size_t used = 1;
  for (int file = 0; file < files; ++file)
    for (int rank = 0; rank < 8 && used < size; ++rank)
      position.board[static_cast<std::size_t>(ChessCell(file, rank))] = Contents[data[used++] % 32];
  position.color = size > 0 && (data[0] & 4) != 0;
  for (auto& entry : position.castling)
    entry = used < size ? static_cast<std::int32_t>(data[used++] % (files + 1)) - 1 : -1;
  if (used < size) {
    const uint8_t square = data[used++];
    position.enpassant =
        square < 128 ? SquareToStr(ChessCell(square % files, (square >> 4) % 8)) : u"-";
  }
  position.isCheck = IsKingAttacked(position);
  return used;
}

} // namespace

QEV_FUZZ_TARGET(fuzz_client_chess, const uint8_t* data, size_t size) {
  if (size == 0)
    return 0;
  TChessPosition position;
  std::size_t used = 0;
  if (data[0] & 1) {
    // A position text up to the first newline.
    std::size_t end = 1;
    while (end < size && data[end] != '\n')
      ++end;
    std::string error;
    const std::string_view fen(reinterpret_cast<const char*>(data + 1), end - 1);
    if (!qev::client::testing::ReadChessFen(fen, position, error))
      return 0;
    used = end + 1;
  } else {
    used = LayOutBoard(data, size, position);
  }
  const bool tenFiles = IsTenFileBoard(position.board);
  CheckConsistent(position, tenFiles);
  for (std::size_t ply = 0; ply < MaxPlies && used < size; ++ply) {
    CompareWithReference(position);
    const uint8_t choice = data[used++];
    if ((choice & 0xC0) == 0xC0 && used + 4 <= size) {
      // A move text from the input, whatever it names.
      std::u16string text;
      for (int i = 0; i < 5 && used < size; ++i)
        text += static_cast<char16_t>(data[used++]);
      DoMoveStr(position, text);
    } else {
      const TChessMoveList moves =
          (choice & 0x80) ? GenerateMoves(position, cgfCastling) : GenerateLegalMoves(position);
      if (moves.empty())
        break;
      const TChessMove move = moves[choice % moves.size()];
      TChessPosition plain = position;
      reference::DoMove(plain, move);
      DoMove(position, move);
      Check(position.board == plain.board && position.castling == plain.castling &&
            position.enpassant == plain.enpassant && position.lastCapture == plain.lastCapture);
    }
    CheckConsistent(position, tenFiles);
  }
  return 0;
}

} // namespace chess_fuzz
