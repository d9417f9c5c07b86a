// The chess rules and the move search written the plain way, one full generation per question
// and a fresh copy of the position per move, kept only to check the fast routines against.
#pragma once

#include "client/games/gameEngine.chess.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qev::client::reference {

TChessMoveList GenerateMoves(const TChessPosition& position, unsigned flags);
bool IsKingAttacked(const TChessPosition& position);
TChessMoveList GenerateLegalMoves(const TChessPosition& position);
void DoMove(TChessPosition& position, TChessMove move);
std::int32_t EvaluateMaterial(const TChessPosition& position);
std::int32_t MoveScore(const TChessPosition& position, TChessMove move);
std::u16string BestMove(const TChessPosition& position, const std::vector<std::u16string>& history);

} // namespace qev::client::reference
