// The computer opponent's search. Moves are made and taken back in place; a reply that already
// scores below the best move found so far ends that move's scoring, because such a move can no
// longer be among the best, which is all the choice reads.
#include "client/games/gameEngine.chess.search.h"

#include "client/games/gameEngine.chess.endings.h"
#include "client/games/gameEngine.chess.work.h"

#include <algorithm>
#include <cstdlib>
#include <numeric>

namespace qev::client {

using chess::TChessMoveBuffer;
using chess::TChessUndo;
using chess::TChessWork;

namespace {

struct TStopped {};

// A stop check that throws TStopped, so that the walk below needs no flag at every level.
class StopPoll {
public:
  explicit StopPoll(const TChessStopCheck& stop) : fStop(stop) {}
  void operator()() const {
    if (fStop && fStop())
      throw TStopped();
  }

private:
  const TChessStopCheck& fStop;
};

// How a bare-king ending adds to the material count of every answer.
struct TChase {
  bool on = false;
  // The ending of the king and one piece that a mate table solves: the piece's letter and its
  // cell before the move scored; 0 for every other ending.
  char16_t piece = 0;
  int pieceCell = -1;
  // Added as well, where no table knows the ending: a move back into a position already played
  // makes no progress.
  std::int32_t bias = 0;
};

// The three-ply score of `move`; a score below `floor` may be returned as any value below
// `floor` (the move cannot tie the best one then). In a bare-king ending every answer's value
// gains the chase term of where the lone king went and where the mover's king stands.
std::int32_t Score(TChessWork& work, TChessMove move, std::int32_t floor, const StopPoll& poll,
                   const TChase& chase) {
  const bool moverBlack = work.state.color;
  TChessUndo moveUndo;
  chess::Make(work, move, moveUndo);
  // Where the table's piece stands once the move is made; a castling rook goes elsewhere than
  // the move names.
  int piece = ChessMoveFrom(move) == chase.pieceCell ? ChessMoveTo(move) : chase.pieceCell;
  if (chase.piece != 0 && work.board[static_cast<std::size_t>(piece)] != chase.piece)
    piece = static_cast<int>(std::find(work.board.begin(), work.board.end(), chase.piece) -
                             work.board.begin());
  TChessMoveBuffer replies;
  chess::Generate(work, cgfNone, replies);
  std::int32_t least = ChessScoreTop;
  TChessUndo replyUndo;
  TChessMoveBuffer answers;
  for (TChessMove reply : replies) {
    poll();
    if (chess::IsKingLetter(work.board[static_cast<std::size_t>(ChessMoveTo(reply))])) {
      least = ChessScoreBottom;
      break;
    }
    chess::Make(work, reply, replyUndo);
    chess::Generate(work, cgfNone, answers);
    const std::int32_t balance = chess::MaterialBalance(work.board);
    std::int32_t most = ChessScoreBottom;
    for (TChessMove answer : answers) {
      poll();
      std::int32_t value = ChessScoreTop;
      if (!chess::IsKingLetter(work.board[static_cast<std::size_t>(ChessMoveTo(answer))])) {
        const std::int32_t after = chess::MaterialBalanceAfter(work, balance, answer);
        value = moverBlack ? -after : after;
        if (chase.on) {
          // The opponent has only its king, so every reply is a step of it.
          const int ownKing =
              ChessMoveFrom(answer) == answers.kingCell ? ChessMoveTo(answer) : answers.kingCell;
          if (chase.piece != 0) {
            const int pieceCell = ChessMoveFrom(answer) == piece ? ChessMoveTo(answer) : piece;
            value +=
                ChessMateTerm(work.tenFiles, chase.piece, ownKing, pieceCell, ChessMoveTo(reply));
          } else {
            value += ChessChaseTerm(work.tenFiles, ChessMoveTo(reply), ownKing) + chase.bias;
          }
        }
      }
      most = std::max(most, value);
      // The reply's worst case cannot lower the move's score any further.
      if (most >= least)
        break;
    }
    chess::Unmake(work, replyUndo);
    least = std::min(least, most);
    if (least < floor)
      break;
  }
  // Every reply lost the king (or there was none): mate when the opponent stands in check, else
  // stalemate, which only draws.
  if (least == ChessScoreTop && !chess::IsSideToMoveInCheck(work))
    least = ChessScoreDraw;
  chess::Unmake(work, moveUndo);
  return least;
}

// The side to move has its king and pieces, no pawn, against a bare king: only there the material
// count sees no way forward, since no capture is left to make but the king itself and no pawn to
// promote. (With a pawn the way is its promotion, which the count sees, and drawing the own king
// toward the lone one would leave the pawn to it.) A single piece that a mate table solves is
// named with its cell.
TChase ChaseOf(const TChessWork& work) {
  const bool black = work.state.color;
  int ownKings = 0;
  int ownOthers = 0;
  int opponentKings = 0;
  int opponentOthers = 0;
  TChase chase;
  for (int cell = ChessCell(0, 0); cell <= ChessCell(9, 7); ++cell) {
    const char16_t c = work.board[static_cast<std::size_t>(cell)];
    if (c == u'.' || c == u'#')
      continue;
    const bool own = chess::IsBlackLetter(c) == black;
    if (own && (c == u'P' || c == u'p'))
      return {};
    const bool king = chess::IsKingLetter(c);
    (own ? (king ? ownKings : ownOthers) : (king ? opponentKings : opponentOthers))++;
    if (own && !king) {
      chase.piece = c;
      chase.pieceCell = cell;
    }
  }
  chase.on = ownKings == 1 && ownOthers > 0 && opponentKings == 1 && opponentOthers == 0;
  if (!chase.on || ownOthers > 1 || !chess::HasMateTable(chase.piece)) {
    chase.piece = 0;
    chase.pieceCell = -1;
  }
  return chase;
}

// The boards of the game with the opponent to move since its last capture or pawn move, found
// by taking the history's moves back from the current position (none of them took a piece, so
// each one only moves a piece back). A castling, or a move that does not fit the board, ends the
// walk.
std::vector<TChessBoardData> PlayedBoards(const TChessWork& work,
                                          const std::vector<std::u16string>& history) {
  std::vector<TChessBoardData> played;
  TChessBoardData board = work.board;
  bool moverBlack = !work.state.color;
  const std::size_t steps =
      std::min(history.size(), static_cast<std::size_t>(std::max(work.state.halfmove, 0)));
  for (std::size_t step = 0; step < steps; ++step) {
    const std::u16string& text = history[history.size() - 1 - step];
    const int from = StrToSquare(text);
    const int to = text.size() >= 4 ? StrToSquare(std::u16string_view(text).substr(2)) : -1;
    if (from < 0 || to < 0 || board[static_cast<std::size_t>(from)] != u'.')
      break;
    const char16_t piece = board[static_cast<std::size_t>(to)];
    if (piece == u'.' || piece == u'#' || chess::IsBlackLetter(piece) != moverBlack ||
        (chess::IsKingLetter(piece) && std::abs(ChessFileOf(to) - ChessFileOf(from)) > 1))
      break;
    board[static_cast<std::size_t>(from)] = piece;
    board[static_cast<std::size_t>(to)] = u'.';
    if (step % 2 == 0)
      played.push_back(board);
    moverBlack = !moverBlack;
  }
  return played;
}

std::u16string SafeCopy(const std::u16string& text, std::size_t first, std::size_t count) {
  return first < text.size() ? text.substr(first, count) : std::u16string();
}

// A pawn reaching its last rank without a promotion piece: the rules list it beside the four
// promotions, but no player can make it, so the search never answers with it.
bool IsBarePromotion(const TChessWork& work, TChessMove move) {
  if (ChessMovePromotion(move) != cptNil)
    return false;
  const char16_t piece = work.board[static_cast<std::size_t>(ChessMoveFrom(move))];
  const int rank = ChessRankOf(ChessMoveTo(move));
  return (piece == u'P' && rank == 7) || (piece == u'p' && rank == 0);
}

// Orders indexes by their keys, highest first, equal keys keeping their order.
void SortByKey(std::vector<std::size_t>& order, const std::vector<std::int32_t>& keys) {
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return keys[a] > keys[b]; });
}

} // namespace

std::int32_t ChessChaseTerm(bool tenFiles, int loneKing, int ownKing) {
  // The board's centre: files d and e (e and f on ten files), ranks 4 and 5.
  const int lastFile = tenFiles ? 9 : 7;
  const auto fromCentre = [](int index, int last) {
    return std::max(last / 2 - index, index - (last + 1) / 2);
  };
  const int file = ChessFileOf(loneKing);
  const int rank = ChessRankOf(loneKing);
  const int edge = fromCentre(file, lastFile) + fromCentre(rank, 7);
  const int apart = std::abs(file - ChessFileOf(ownKing)) + std::abs(rank - ChessRankOf(ownKing));
  return ChessChaseEdgeWeight * edge - ChessChaseKingWeight * apart;
}

std::int32_t ChessMateTerm(bool tenFiles, char16_t piece, int ownKing, int pieceCell,
                           int loneKing) {
  const int distance = chess::MateDistance(tenFiles, piece, ownKing, pieceCell, loneKing);
  return distance < 0 ? 0 : ChessMateWeight * (ChessMateHorizon - distance);
}

std::int32_t ChessMoveScore(const TChessPosition& position, TChessMove move,
                            const TChessStopCheck& stop) {
  TChessWork work = chess::ToWork(position);
  try {
    return Score(work, move, ChessScoreBottom, StopPoll(stop), ChaseOf(work));
  } catch (const TStopped&) {
    return ChessScoreBottom;
  }
}

std::int32_t ChessMoveHeuristic(const TChessPosition& position, TChessMove move,
                                const std::vector<std::u16string>& history) {
  const int from = ChessMoveFrom(move);
  const int to = ChessMoveTo(move);
  const char16_t piece = position.board[static_cast<std::size_t>(from)];
  const char16_t target = position.board[static_cast<std::size_t>(to)];
  const bool pawn = piece == u'P' || piece == u'p';
  std::int32_t score = 0;
  if ((piece == u'K' && target == u'R') || (piece == u'k' && target == u'r'))
    ++score;
  if (pawn && ChessFileOf(to) != ChessFileOf(from) && target == u'.')
    ++score;
  TChessPosition after = position;
  DoMove(after, move);
  if (after.isCheck)
    ++score;

  const bool black = position.color;
  const char16_t ownPawn = black ? u'p' : u'P';
  const char16_t ownKing = black ? u'k' : u'K';
  // The two squares diagonally behind a pawn, toward its own side.
  const int behind[2] = {black ? -14 : -16, black ? +16 : +14};
  for (int cell = ChessCell(0, 0); cell <= ChessCell(9, 7); ++cell) {
    if (after.board[static_cast<std::size_t>(cell)] != ownPawn)
      continue;
    if ((cell % 2 == 1) != black)
      ++score;
    for (int offset : behind) {
      const char16_t c = after.board[static_cast<std::size_t>(cell + offset)];
      if (c == ownPawn || c == ownKing) {
        ++score;
        break;
      }
    }
  }

  score -= PieceTypeOf(piece);
  score -= std::abs(ChessFileOf(to) - 4);
  // The sides alternate and the opponent moved last, so the mover's own moves stand second and
  // fourth from the end: going back and forth between two squares repeats the position.
  const std::u16string text = MoveToStr(move);
  const std::size_t played = history.size();
  if (played >= 4 && text == history[played - 4])
    --score;
  if (played >= 2) {
    const std::u16string& own = history[played - 2];
    if (text == SafeCopy(own, 2, 2) + SafeCopy(own, 0, 2))
      --score;
  }
  return score;
}

std::u16string ChessBestMove(const TChessPosition& position,
                             const std::vector<std::u16string>& history,
                             const TChessStopCheck& stop) {
  TChessWork work = chess::ToWork(position);
  TChessMoveBuffer generated;
  chess::Generate(work, cgfCastling, generated);
  TChessMoveBuffer moves;
  for (TChessMove move : generated)
    if (!IsBarePromotion(work, move))
      moves.Add(move);
  if (moves.count == 0)
    return {};
  const StopPoll poll(stop);
  try {
    std::vector<std::int32_t> scores;
    scores.reserve(static_cast<std::size_t>(moves.count));
    std::int32_t best = ChessScoreBottom;
    const TChase ending = ChaseOf(work);
    // Where a table knows the way, every best move brings the mate nearer: no position can come
    // back, and the moves played are not needed.
    const bool guessing = ending.on && ending.piece == 0;
    const std::vector<TChessBoardData> played =
        guessing ? PlayedBoards(work, history) : std::vector<TChessBoardData>();
    for (TChessMove move : moves) {
      poll();
      TChase chase = ending;
      if (guessing) {
        TChessUndo undo;
        chess::Make(work, move, undo);
        if (std::find(played.begin(), played.end(), work.board) != played.end())
          chase.bias = -ChessChaseRepeatPenalty;
        chess::Unmake(work, undo);
      }
      scores.push_back(Score(work, move, best, poll, chase));
      best = std::max(best, scores.back());
    }
    std::vector<std::size_t> order(scores.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    SortByKey(order, scores);
    poll();
    std::size_t leaders = 1;
    while (leaders < order.size() && scores[order[leaders]] == scores[order[0]])
      ++leaders;
    order.resize(leaders);
    std::vector<std::int32_t> heuristics(scores.size(), 0);
    for (std::size_t index : order)
      heuristics[index] = ChessMoveHeuristic(position, moves.moves[index], history);
    SortByKey(order, heuristics);
    poll();
    return MoveToStrWithCoords(moves.moves[order[0]]);
  } catch (const TStopped&) {
    return {};
  }
}

TChessGameEngineThread::TChessGameEngineThread(const TChessPosition& position,
                                               std::vector<std::u16string> history)
    : fPosition(position), fHistory(std::move(history)) {
  Start();
}

TChessGameEngineThread::~TChessGameEngineThread() {
  StopAndJoin();
}

std::u16string TChessGameEngineThread::Execute() {
  return ChessBestMove(fPosition, fHistory, [this] { return StopRequested(); });
}

} // namespace qev::client
