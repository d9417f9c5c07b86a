// One participant's copy of a chess board for the tests and the fuzz target: its parameters, the
// board data and the chess engine on it, and a position written in as a peer's change arrives.
#pragma once

#include "client/games/exData.board.h"
#include "client/games/gameEngine.chess.engine.h"
#include "client/games/gameEngine.chess.h"
#include "client/games/gameEngine.chess.status.h"
#include "client/services/config_manager.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qev::client::testing {

struct TChessBoardCopy {
  // Whether the engine records the moves in a history parameter.
  enum class THistory { Kept, None };

  explicit TChessBoardCopy(int32_t kind, THistory aHistory = THistory::Kept) {
    data.InitConfig(nullptr, &status);
    board = dynamic_cast<TBoardExDataItem*>(data.Add(param, false));
    engine = dynamic_cast<TChessGameEngine*>(
        board->chessGameEngine(kind, aHistory == THistory::Kept ? &history : nullptr));
  }
  // Writes a position into the squares and the status, as a peer's change would arrive.
  void Receive(const TChessPosition& position) {
    const TBoardField val = data.RequireField(u"val");
    std::vector<uint64_t> codes(static_cast<size_t>(board->Size()));
    ChessBoardToCodes(position.board, board->numCols(), board->numRows(), codes);
    for (int i = 0; i < board->Size(); ++i)
      board->SquareAt(i)->WriteField(val, codes[static_cast<size_t>(i)]);
    status.SetValue(Variant::OfInt(varUInt64, static_cast<int64_t>(ChessStatusOf(position, 0))));
    engine->UpdateData();
  }
  // The pieces of row y as letters, upper case for white.
  std::string BackRow(int y) const {
    std::string row;
    for (int x = 0; x < board->numCols(); ++x) {
      const uint64_t code = board->get(x, y)->ReadField(data.RequireField(u"val"));
      const auto letter =
          static_cast<char>(PieceLetterOf(static_cast<int>(code > 8 ? code - 8 : code)));
      row += code >= 1 && code <= 8 ? static_cast<char>(letter - 'a' + 'A') : letter;
    }
    return row;
  }

  TConfigParam param{nullptr, u"board", cpExData, Variant()};
  TConfigParam status{nullptr, u"status", cpUInt64, Variant::OfInt(varUInt64, 0)};
  TConfigParam history{nullptr, u"history", cpExData, Variant()};
  TBoardExData data{nullptr, u"chess"};
  TBoardExDataItem* board = nullptr;
  TChessGameEngine* engine = nullptr;
};

} // namespace qev::client::testing
