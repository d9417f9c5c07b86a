// The test's side of the driver: the process (a LineProcess) and the protocol's answers.
#include "sim/driver/client_process.h"

#include "sim/driver/driver_protocol.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace qev::sim {

namespace {

namespace fs = std::filesystem;
using Deadline = std::chrono::steady_clock::time_point;

// A file that cannot be opened gives an empty string, not an error. Binary mode keeps the line
// ends as written.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

} // namespace

std::string DriverAnswer::Text() const {
  std::string text;
  for (const std::string& line : Lines) {
    text += line + "\n";
  }
  return text;
}

ClientProcess::ClientProcess(const std::string& program, const ClientProcessSetup& setup)
    : fData(setup.Data) {
  // The folder is made before the process starts because the error log lies in it. A failure here
  // is not reported.
  std::error_code ignored;
  fs::create_directories(fData, ignored);
  std::vector<std::string> arguments = {program, "--data", fData.string()};
  const auto add = [&arguments](const char* option, const std::string& value) {
    // An empty value leaves out the option as well as its value, so the driver never receives an
    // option with an empty argument from here.
    if (!value.empty()) {
      arguments.insert(arguments.end(), {option, value});
    }
  };
  add("--host", setup.Host);
  add("--ca", setup.Ca);
  add("--login", setup.Login);
  add("--key", setup.Key);
  add("--speech-dispatcher", setup.SpeechDispatcher.string());
  for (const std::string& setting : setup.Settings) {
    add("--setting", setting);
  }
  fProcess =
      std::make_unique<LineProcess>(arguments, fData / "driver-errors.log", setup.Environment);
  // The object is still constructed when the start fails; Ready then returns false and leaves this
  // reason in place.
  if (!fProcess->Started()) {
    fFailure = "the driver did not start: " + program;
  }
}

ClientProcess::~ClientProcess() = default;

// Reads exactly one line, so it belongs before the first Command, which would otherwise take
// "ready" for its own answer.
bool ClientProcess::Ready(std::chrono::milliseconds bound) {
  if (!fProcess->Started()) {
    return false; // the failure to start says why
  }
  const Deadline deadline = std::chrono::steady_clock::now() + bound;
  std::string line;
  if (!fProcess->ReadLine(line, deadline)) {
    fFailure = "the driver said nothing within " + std::to_string(bound.count()) + " ms";
    return false;
  }
  if (line != "ready") {
    fFailure = "the driver said \"" + line + "\" instead of \"ready\"";
    return false;
  }
  return true;
}

DriverAnswer ClientProcess::Command(const std::string& line, std::chrono::milliseconds bound) {
  // One deadline covers the whole answer: the first line and the block's lines share the bound and
  // do not each get a new one.
  const Deadline deadline = std::chrono::steady_clock::now() + bound;
  DriverAnswer answer;
  // The driver reads a command a line: a line break inside one would be taken for a second
  // command, and every answer after it would belong to the command before.
  if (line.find_first_of("\r\n") != std::string::npos) {
    answer.Line = std::string(ErrorPrefix) + "a command is a single line";
    return answer;
  }
  if (!fProcess->Send(line)) {
    answer.Line = std::string(ErrorPrefix) + "the driver takes no more commands";
    return answer;
  }
  if (!fProcess->ReadLine(answer.Line, deadline)) {
    answer.Line = std::string(ErrorPrefix) + "no answer to \"" + line + "\" within " +
                  std::to_string(bound.count()) + " ms";
    return answer;
  }
  // A block follows only a bare "ok" to a command that answers with one. An error, or an "ok" with
  // a value such as "ok 1500", is complete in its first line.
  if (answer.Line != "ok" || !AnswersWithBlock(ParseDriverCommand(line).Name)) {
    return answer;
  }
  for (std::string read; fProcess->ReadLine(read, deadline);) {
    // The end mark is compared with the line as received, before unstuffing, so a content line
    // that equals the mark only once unstuffed does not end the block.
    if (read == BlockEnd) {
      return answer;
    }
    answer.Lines.push_back(UnstuffedLine(read));
  }
  // The "ok" is replaced by an error, while the lines read so far stay in the answer.
  answer.Line = std::string(ErrorPrefix) + "the answer to \"" + line + "\" did not end";
  return answer;
}

int ClientProcess::Quit(std::chrono::milliseconds bound) {
  const Deadline deadline = std::chrono::steady_clock::now() + bound;
  if (fProcess->Send("quit")) {
    std::string line;
    // Lines still unread from earlier commands are skipped on the way to "bye". If the command
    // cannot be sent, the wait for the exit starts at once.
    while (fProcess->ReadLine(line, deadline) && line != "bye") {
    }
  }
  // The exit gets what remains of the same bound: if "bye" comes after 2 of 90 seconds, 88 are
  // left. A deadline already passed is raised to 0, which avoids a negative wait.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  const int status = WaitForExit(std::max(left, std::chrono::milliseconds(0)));
  // A negative status means the process has not ended in time; it is killed, and the caller still
  // gets the negative value.
  if (status < 0) {
    fProcess->Kill();
  }
  return status;
}

int ClientProcess::WaitForExit(std::chrono::milliseconds bound) {
  return fProcess->WaitForExit(bound);
}

std::string ClientProcess::ErrorOutput() const {
  return ReadFile(fData / "driver-errors.log");
}

std::string ClientProcess::Diagnostics() const {
  std::string text = "driver's errors:\n" + ErrorOutput();
  std::error_code error;
  // With the error_code overload, a missing logs folder gives an empty range instead of an
  // exception, so the text then holds the driver's errors alone. The order of the logs is
  // unspecified.
  for (const fs::directory_entry& entry : fs::directory_iterator(fData / "logs", error)) {
    text += "client's log " + entry.path().filename().string() + ":\n" + ReadFile(entry.path());
  }
  return text;
}

} // namespace qev::sim
