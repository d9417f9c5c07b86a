// The computer opponent: a three-ply material search over every move of the side to move, with a
// small positional order among the best, run on a worker thread of the chess engine.
#pragma once

#include "client/games/gameEngine.chess.h"
#include "client/games/gameEngine.custom.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qev::client {

inline constexpr std::int32_t ChessScoreTop = 2147483647;
inline constexpr std::int32_t ChessScoreBottom = -2147483647 - 1;
// A stalemate is a draw: worth no more than even material, so a won position is never thrown
// away for it, and a lost one is saved by it.
inline constexpr std::int32_t ChessScoreDraw = 0;

// With pieces and no pawn against a bare king no capture is left to make but the king itself, so
// the material count alone sees no way forward and the computer would wander until the game
// repeats. There every answer's value gains a chase term, whose whole range (under 100 on either
// board) stays below any piece's worth, so it never outweighs material. With one piece that can
// mate alone it is the mate term below. With other pieces (several, or a bishop or a knight) it
// is EDGE points for each step (files plus ranks) the lone king stands from the board's centre,
// less KING points for each step between the two kings; a move back into a position already
// played since the last capture or pawn move loses REPEAT more.
inline constexpr std::int32_t ChessChaseEdgeWeight = 6;
inline constexpr std::int32_t ChessChaseKingWeight = 2;
inline constexpr std::int32_t ChessChaseRepeatPenalty = 20;
// The first two parts of the chase term for the lone king's and the mover's king's cells.
std::int32_t ChessChaseTerm(bool tenFiles, int loneKing, int ownKing);
// Where the king has one piece that can mate alone (rook, queen, archbishop, chancellor), the
// mate tables (gameEngine.chess.endings.h) know how far every answer's position is from the mate
// against the best defence, and the chase term is MATE points for each move it is nearer than
// HORIZON moves (0 where the mate is lost: the piece falls, or stalemate). The longest mate of a
// table is 21 moves, so the term stays under 100; the best-scored moves are then exactly those
// that bring the mate nearest, and the computer mates in as many moves as the tables say, never
// coming back to a position.
inline constexpr std::int32_t ChessMateWeight = 3;
inline constexpr std::int32_t ChessMateHorizon = 32;
// The chase term of an answer's position (the lone king to move) in such an ending.
std::int32_t ChessMateTerm(bool tenFiles, char16_t piece, int ownKing, int pieceCell, int loneKing);

// Polled often during a search; true asks it to stop.
using TChessStopCheck = std::function<bool()>;

// The three-ply score of a move from the mover's view: TOP when it mates, DRAW when it
// stalemates (the opponent has no legal reply and is not in check), BOTTOM when a reply takes
// the mover's king or leaves the mover without an answer, else the worst material outcome over
// the replies of the best answer, with the chase term against a bare king. BOTTOM as well when
// the search was asked to stop.
std::int32_t ChessMoveScore(const TChessPosition& position, TChessMove move,
                            const TChessStopCheck& stop = {});
// The order among equally scored moves; higher is better. `history` holds the played move
// texts, oldest first, the opponent's last; a move that repeats the mover's own move of two turns
// ago, or takes back its own last one, ranks lower.
std::int32_t ChessMoveHeuristic(const TChessPosition& position, TChessMove move,
                                const std::vector<std::u16string>& history);
// The chosen move as a move text with coordinates ("4/1/4/3/e2e4"); empty when the side to move
// has no move or the search was asked to stop. Against a bare king, `history` and the position's
// halfmove count give the positions already played.
std::u16string ChessBestMove(const TChessPosition& position,
                             const std::vector<std::u16string>& history,
                             const TChessStopCheck& stop = {});

class TChessGameEngineThread final : public TCustomGameEngineThread {
public:
  // Takes its own copies of the position and the history, then starts searching.
  TChessGameEngineThread(const TChessPosition& position, std::vector<std::u16string> history);
  ~TChessGameEngineThread() override;

protected:
  std::u16string Execute() override;

private:
  const TChessPosition fPosition;
  const std::vector<std::u16string> fHistory;
};

} // namespace qev::client
