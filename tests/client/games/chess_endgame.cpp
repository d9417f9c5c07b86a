// The game loop of chess_endgame.h: the computer's move from its search, the defender's from the
// outside engine, the draws and the end as a referee counts them.
#include "tests/client/games/chess_endgame.h"

#include "client/games/gameEngine.chess.search.h"
#include "common/utf.h"
#include "platform/process.h"
#include "tests/client/games/chess_fen.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <utility>

namespace qev::client::testing {

namespace {

namespace fs = std::filesystem;

// The outside engine for one game: its standard input and output are two named pipes in a
// folder of their own, which the shell that starts it opens in the same order as this side.
class TUciSession {
public:
  ~TUciSession() {
    if (fIn.is_open())
      fIn << "quit" << std::endl;
    fIn.close();
    fOut.close();
    if (fProcess && !fProcess->Wait(std::chrono::seconds(10)))
      fProcess->Kill();
    std::error_code ignored;
    if (!fFolder.empty())
      fs::remove_all(fFolder, ignored);
  }

  // False with `error` set when the engine is not installed or does not start.
  bool Start(const TUciEngine& engine, std::string& error) {
    const std::string program = FindEngineProgram(engine.program);
    if (program.empty()) {
      error = engine.program + " is not installed (scripts/install-deps.sh installs it)";
      return false;
    }
    std::random_device seed;
    fFolder = fs::temp_directory_path() / ("qev-uci-" + std::to_string(seed()));
    std::error_code made;
    fs::create_directories(fFolder, made);
    const std::string in = (fFolder / "in").string();
    const std::string out = (fFolder / "out").string();
    const platform::ProcessResult fifos =
        platform::RunProcess({"mkfifo", {in, out}}, std::chrono::seconds(30));
    if (made || fifos.ExitCode != 0) {
      error = "no named pipes in " + fFolder.string() + ": " + fifos.Error + fifos.ErrorOutput;
      return false;
    }
    fProcess =
        platform::Process::Start({"sh", {"-c", "exec \"$0\" < \"$1\" > \"$2\"", program, in, out}},
                                 platform::ProcessOutput::Inherit, &error);
    if (!fProcess)
      return false;
    fIn.open(in);
    fOut.open(out);
    Send("uci");
    Send("setoption name Threads value 1");
    for (const std::string& option : engine.options)
      Send("setoption name " + option);
    Send("ucinewgame");
    Send("isready");
    if (ReadUntil("readyok").empty()) {
      error = engine.program + " did not answer";
      return false;
    }
    return true;
  }

  // The engine's move in `fen` after `moves`; empty when it gave none.
  std::string BestMove(const std::string& fen, const std::vector<std::string>& moves, int depth) {
    std::string position = "position fen " + fen;
    if (!moves.empty())
      position += " moves";
    for (const std::string& move : moves)
      position += " " + move;
    Send(position);
    Send("go depth " + std::to_string(depth));
    const std::string line = ReadUntil("bestmove");
    const std::size_t space = line.find(' ');
    if (space == std::string::npos)
      return {};
    const std::string move = line.substr(space + 1, line.find(' ', space + 1) - space - 1);
    return move == "(none)" ? std::string() : move;
  }

private:
  void Send(const std::string& command) { fIn << command << std::endl; }
  // The first line that starts with `word`; empty when the engine's output ended first.
  std::string ReadUntil(const std::string& word) {
    for (std::string line; std::getline(fOut, line);)
      if (line.rfind(word, 0) == 0)
        return line;
    return {};
  }

  fs::path fFolder;
  std::unique_ptr<platform::Process> fProcess;
  std::ofstream fIn;
  std::ifstream fOut;
};

} // namespace

TEngineGame PlayAgainstEngine(const TUciEngine& engine, const std::string& fen, int depth) {
  TEngineGame game;
  TChessPosition position;
  std::string error;
  if (!ReadChessFen(fen, position, error)) {
    game.how = "not a position: " + error;
    return game;
  }
  TUciSession session;
  if (!session.Start(engine, error)) {
    game.how = error;
    return game;
  }
  const bool computer = position.color;
  // The material count from the computer's view (the rules count it for the side to move).
  const auto ours = [&position, computer] {
    const std::int32_t material = EvaluateMaterial(position);
    return position.color == computer ? material : -material;
  };
  std::vector<std::u16string> history;
  // Positions by board and side to move (no castling or en passant is left in these endings).
  std::map<std::pair<TChessBoardData, bool>, int> seen;
  ++seen[{position.board, position.color}];
  while (true) {
    if (GenerateLegalMoves(position).empty()) {
      game.how = position.isCheck ? "mate" : "stalemate";
      return game;
    }
    if (position.halfmove >= 100) {
      game.how = "fifty moves";
      return game;
    }
    std::string move;
    if (position.color == computer) {
      const std::u16string chosen = ChessBestMove(position, history);
      move = common::Utf16ToUtf8(chosen.substr(chosen.rfind(u'/') + 1));
      ++game.moves;
    } else {
      move = session.BestMove(fen, game.moved, depth);
      if (move.empty()) {
        game.how = engine.program + " gave no move";
        return game;
      }
    }
    const std::int32_t before = ours();
    game.moved.push_back(move);
    history.push_back(common::Utf8ToUtf16(move));
    DoMoveStr(position, common::Utf8ToUtf16(move));
    if (ours() < before) {
      game.how = "piece lost";
      return game;
    }
    if (++seen[{position.board, position.color}] == 3) {
      game.how = "third time";
      return game;
    }
  }
}

} // namespace qev::client::testing
