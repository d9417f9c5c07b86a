// The test's side of the driver: the process, its socket (the driver's standard input and output
// both), and bounded reads.
#include "sim/driver/client_process.h"

#include "sim/driver/driver_protocol.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace qev::sim {

namespace {

namespace fs = std::filesystem;
using Deadline = std::chrono::steady_clock::time_point;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

int RemainingMs(Deadline deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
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
  std::error_code ignored;
  fs::create_directories(fData, ignored);
  std::vector<std::string> arguments = {program, "--data", fData.string()};
  const auto add = [&arguments](const char* option, const std::string& value) {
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
  std::vector<char*> argv;
  for (std::string& argument : arguments) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);

  int sockets[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) {
    fFailure = "no socket pair for the driver";
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, sockets[1], 0);
  posix_spawn_file_actions_adddup2(&actions, sockets[1], 1);
  const std::string errors = (fData / "driver-errors.log").string();
  posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int spawned = posix_spawn(&fPid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(sockets[1]);
  fSocket = sockets[0];
  if (spawned != 0) {
    fPid = -1;
    fFailure = "the driver did not start: " + program;
  }
}

ClientProcess::~ClientProcess() {
  Kill();
  if (fSocket >= 0) {
    ::close(fSocket);
  }
}

bool ClientProcess::Ready(std::chrono::milliseconds bound) {
  if (fPid <= 0) {
    return false; // the failure to start says why
  }
  const Deadline deadline = std::chrono::steady_clock::now() + bound;
  std::string line;
  if (!ReadLine(line, deadline)) {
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
  const Deadline deadline = std::chrono::steady_clock::now() + bound;
  DriverAnswer answer;
  // The driver reads a command a line: a line break inside one would be taken for a second
  // command, and every answer after it would belong to the command before.
  if (line.find_first_of("\r\n") != std::string::npos) {
    answer.Line = std::string(ErrorPrefix) + "a command is a single line";
    return answer;
  }
  if (!Send(line)) {
    answer.Line = std::string(ErrorPrefix) + "the driver takes no more commands";
    return answer;
  }
  if (!ReadLine(answer.Line, deadline)) {
    answer.Line = std::string(ErrorPrefix) + "no answer to \"" + line + "\" within " +
                  std::to_string(bound.count()) + " ms";
    return answer;
  }
  if (answer.Line != "ok" || !AnswersWithBlock(ParseDriverCommand(line).Name)) {
    return answer;
  }
  for (std::string read; ReadLine(read, deadline);) {
    if (read == BlockEnd) {
      return answer;
    }
    answer.Lines.push_back(UnstuffedLine(read));
  }
  answer.Line = std::string(ErrorPrefix) + "the answer to \"" + line + "\" did not end";
  return answer;
}

int ClientProcess::Quit(std::chrono::milliseconds bound) {
  const Deadline deadline = std::chrono::steady_clock::now() + bound;
  if (Send("quit")) {
    std::string line;
    while (ReadLine(line, deadline) && line != "bye") {
    }
  }
  const int status = WaitForExit(std::chrono::milliseconds(RemainingMs(deadline)));
  if (status < 0) {
    Kill();
  }
  return status;
}

int ClientProcess::WaitForExit(std::chrono::milliseconds bound) {
  if (fPid <= 0) {
    return fExitStatus;
  }
  // The process's descriptor (Linux 5.3 on) becomes readable when it ends.
  const int process = static_cast<int>(::syscall(SYS_pidfd_open, fPid, 0));
  if (process >= 0) {
    pollfd ended{process, POLLIN, 0};
    while (::poll(&ended, 1, static_cast<int>(bound.count())) < 0 && errno == EINTR) {
    }
    ::close(process);
  }
  int status = 0;
  if (::waitpid(fPid, &status, WNOHANG) != fPid) {
    return -1;
  }
  fPid = -1;
  fExitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return fExitStatus;
}

std::string ClientProcess::ErrorOutput() const {
  return ReadFile(fData / "driver-errors.log");
}

std::string ClientProcess::Diagnostics() const {
  std::string text = "driver's errors:\n" + ErrorOutput();
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(fData / "logs", error)) {
    text += "client's log " + entry.path().filename().string() + ":\n" + ReadFile(entry.path());
  }
  return text;
}

bool ClientProcess::ReadLine(std::string& line, Deadline deadline) {
  for (;;) {
    if (const std::size_t end = fBuffer.find('\n'); end != std::string::npos) {
      line = fBuffer.substr(0, end);
      fBuffer.erase(0, end + 1);
      return true;
    }
    if (fSocket < 0) {
      return false;
    }
    pollfd readable{fSocket, POLLIN, 0};
    const int ready = ::poll(&readable, 1, RemainingMs(deadline));
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    if (ready <= 0) {
      return false;
    }
    char chunk[4096];
    const ssize_t got = ::recv(fSocket, chunk, sizeof chunk, 0);
    if (got <= 0) {
      return false;
    }
    fBuffer.append(chunk, static_cast<std::size_t>(got));
  }
}

bool ClientProcess::Send(const std::string& line) {
  if (fSocket < 0) {
    return false;
  }
  const std::string text = line + "\n";
  std::size_t sent = 0;
  while (sent < text.size()) {
    const ssize_t wrote = ::send(fSocket, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (wrote < 0 && errno == EINTR) {
      continue;
    }
    if (wrote <= 0) {
      return false;
    }
    sent += static_cast<std::size_t>(wrote);
  }
  return true;
}

void ClientProcess::Kill() {
  if (fPid <= 0) {
    return;
  }
  ::kill(fPid, SIGKILL);
  int status = 0;
  ::waitpid(fPid, &status, 0);
  fPid = -1;
}

} // namespace qev::sim
