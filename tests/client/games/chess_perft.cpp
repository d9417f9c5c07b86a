// Perft over the fast rules, and the outside engine run through the platform's process layer:
// its UCI commands are given on its standard input by a small shell pipe.
#include "tests/client/games/chess_perft.h"

#include "client/games/gameEngine.chess.work.h"
#include "common/utf.h"
#include "platform/process.h"
#include "tests/client/games/chess_fen.h"

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace qev::client::testing {

using chess::TChessMoveBuffer;
using chess::TChessUndo;
using chess::TChessWork;

namespace {

// The promotion moves come together, the one that keeps the pawn last: a move with the squares
// of the move before it is that duplicate.
bool IsDuplicateNoPromotion(const TChessMoveBuffer& moves, int index) {
  const TChessMove move = moves.moves[static_cast<std::size_t>(index)];
  // The upper 16 bits of a move hold its squares, so equal upper halves mean the same squares. The
  // test of `index` must stay first, as it keeps the first move from reading the entry before the
  // array.
  return index > 0 && ChessMovePromotion(move) == 0 &&
         (move & 0xFFFF0000u) == (moves.moves[static_cast<std::size_t>(index - 1)] & 0xFFFF0000u);
}

// `depth` must be at least 1, since the recursion stops only at exactly 1; both callers answer
// smaller depths themselves. `work` is back in its starting state on return.
std::uint64_t CountPaths(TChessWork& work, int depth) {
  TChessMoveBuffer moves;
  chess::GenerateLegal(work, moves);
  std::uint64_t count = 0;
  // At the last level each legal move is one path, so the moves are counted without being made.
  if (depth == 1) {
    for (int i = 0; i < moves.count; ++i)
      count += IsDuplicateNoPromotion(moves, i) ? 0 : 1;
    return count;
  }
  // One undo record serves all moves of this level because each Make is undone before the next.
  // Deeper levels have a record of their own.
  TChessUndo undo;
  for (int i = 0; i < moves.count; ++i) {
    const TChessMove move = moves.moves[static_cast<std::size_t>(i)];
    if (IsDuplicateNoPromotion(moves, i))
      continue;
    chess::Make(work, move, undo);
    count += CountPaths(work, depth - 1);
    chess::Unmake(work, undo);
  }
  return count;
}

std::string UciText(TChessMove move) {
  return common::Utf16ToUtf8(MoveToStr(move));
}

} // namespace

std::uint64_t Perft(const TChessPosition& position, int depth) {
  // At depth 0 the empty path is the one path.
  if (depth <= 0)
    return 1;
  TChessWork work = chess::ToWork(position);
  return CountPaths(work, depth);
}

std::map<std::string, std::uint64_t> PerftDivide(const TChessPosition& position, int depth) {
  std::map<std::string, std::uint64_t> divide;
  TChessWork work = chess::ToWork(position);
  TChessMoveBuffer moves;
  chess::GenerateLegal(work, moves);
  TChessUndo undo;
  for (int i = 0; i < moves.count; ++i) {
    const TChessMove move = moves.moves[static_cast<std::size_t>(i)];
    if (IsDuplicateNoPromotion(moves, i))
      continue;
    chess::Make(work, move, undo);
    // CountPaths must not be called with depth 0, so a depth of 1 or less counts each move as 1.
    // For depths from 1 up, the values add up to Perft of the same depth.
    divide[UciText(move)] = depth <= 1 ? 1 : CountPaths(work, depth - 1);
    chess::Unmake(work, undo);
  }
  return divide;
}

std::string FindEngineProgram(const std::string& name) {
  namespace fs = std::filesystem;
  std::vector<std::string> folders;
  // Without a PATH variable only /usr/games is searched.
  if (const char* path = std::getenv("PATH")) {
    std::stringstream list(path);
    for (std::string folder; std::getline(list, folder, ':');)
      if (!folder.empty())
        folders.push_back(folder);
  }
  folders.push_back("/usr/games");
  for (const std::string& folder : folders) {
    std::error_code error;
    const fs::path candidate = fs::path(folder) / name;
    // With the error code passed in, a folder that can't be read counts as a miss instead of
    // throwing.
    if (fs::is_regular_file(candidate, error))
      return candidate.string();
  }
  return {};
}

TEnginePerft EnginePerft(const TUciEngine& engine, const std::string& fen,
                         const std::vector<std::string>& moves, int depth) {
  TEnginePerft result;
  const std::string program = FindEngineProgram(engine.program);
  if (program.empty()) {
    result.error = engine.program + " is not installed (scripts/install-deps.sh installs it)";
    return result;
  }
  // The order matters: options are sent before the position, so that they are in force when the
  // engine reads it, and the perft command comes last.
  std::vector<std::string> commands = {"uci"};
  for (const std::string& option : engine.options)
    commands.push_back("setoption name " + option);
  std::string position = "position fen " + fen;
  if (!moves.empty()) {
    position += " moves";
    for (const std::string& move : moves)
      position += " " + move;
  }
  commands.push_back(position);
  commands.push_back("go perft " + std::to_string(depth));
  // The engine reads its commands until the end of its input, then finishes the perft and ends.
  platform::ProcessCommand command{"sh", {"-c", "printf '%s\\n' \"$@\" | \"$0\"", program}};
  // After the script, `sh -c` takes the program as $0 and these commands as $1 onwards. printf
  // repeats its format for each one, giving a line per command, and the spaces in a FEN text
  // survive because no command is pasted into the script.
  command.Arguments.insert(command.Arguments.end(), commands.begin(), commands.end());
  const platform::ProcessResult run = platform::RunProcess(command, std::chrono::minutes(10));
  // The exit code of a shell pipe is that of its last command, here the engine.
  if (!run.Started || run.TimedOut || run.ExitCode != 0) {
    result.error = engine.program + " did not run: " + run.Error + run.ErrorOutput;
    return result;
  }
  std::stringstream output(run.Output);
  bool counted = false;
  for (std::string line; std::getline(output, line);) {
    // Result lines have the form "e2e4: 20"; the engine's other output is passed over.
    const std::size_t colon = line.find(": ");
    if (colon == std::string::npos)
      continue;
    std::uint64_t value = 0;
    const std::string number = line.substr(colon + 2);
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error != std::errc())
      continue;
    const std::string key = line.substr(0, colon);
    if (key == "Nodes searched") {
      result.nodes = value;
      counted = true;
    } else if (key.find(' ') == std::string::npos) {
      // A key with a space in it is not a move text.
      result.divide[key] = value;
    }
  }
  // A run can end with exit code 0 and still not have understood the command, so the total line is
  // what proves an answer.
  if (!counted)
    result.error = engine.program + " gave no perft count:\n" + run.Output;
  return result;
}

std::string ExplainPerftDifference(const TUciEngine& engine, const std::string& fen, int depth) {
  TChessPosition position;
  std::string error;
  if (!ReadChessFen(fen, position, error))
    return "not a position: " + error;
  std::vector<std::string> path;
  std::string report;
  // Each round adds one move to `path` and takes one from `left`, so together they always make up
  // `depth`.
  for (int left = depth; left >= 1; --left) {
    const TEnginePerft theirs = EnginePerft(engine, fen, path, left);
    if (!theirs.error.empty())
      return report + theirs.error;
    const std::map<std::string, std::uint64_t> ours = PerftDivide(position, left);
    // In the first round the report is still empty, which is the answer for equal counts.
    if (ours == theirs.divide)
      return report;
    std::ostringstream line;
    line << "after [";
    for (const std::string& move : path)
      line << ' ' << move;
    line << " ] at depth " << left << ":";
    std::string next;
    for (const auto& [move, count] : ours) {
      const auto found = theirs.divide.find(move);
      if (found == theirs.divide.end()) {
        line << " " << move << " only ours (" << count << ");";
        continue;
      }
      if (found->second != count) {
        line << " " << move << " ours " << count << " theirs " << found->second << ";";
        // The map is ordered by move text, so this is the first differing move in that order. Only
        // a move known to both sides is followed, since both have to play it.
        if (next.empty())
          next = move;
      }
    }
    for (const auto& [move, count] : theirs.divide)
      if (!ours.count(move))
        line << " " << move << " only theirs (" << count << ");";
    report += line.str() + "\n";
    // No shared move has a different count, so the difference lies in the move lists of this
    // position and there is nothing to descend into.
    if (next.empty())
      return report;
    path.push_back(next);
    // The engine gets the start position and the path, while our side has only `position`, so both
    // must advance by the same move.
    DoMoveStr(position, common::Utf8ToUtf16(next));
  }
  return report;
}

} // namespace qev::client::testing
