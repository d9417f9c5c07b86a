// The child's standard input and output are both one end of a socket pair: one descriptor to
// write to, poll and read from.
#include "sim/driver/line_process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace qev::sim {

namespace {

int RemainingMs(LineProcess::Deadline deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  // A passed deadline becomes 0, which makes poll look once and return; a negative timeout would
  // make it wait without end.
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

} // namespace

LineProcess::LineProcess(const std::vector<std::string>& arguments,
                         const std::filesystem::path& errors,
                         const std::vector<std::string>& environment) {
  if (arguments.empty()) {
    fFailure = "no program to start";
    return;
  }
  std::vector<std::string> words = arguments;
  std::vector<char*> argv;
  for (std::string& word : words) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);
  // This process's environment with the additions, an addition replacing a variable of its name.
  std::vector<std::string> variables = environment;
  // The name's length decides a match: for "PATH=/bin" it is 4, so an addition replaces it only
  // with the same four characters and "=" right after them. "PATHX=1" leaves it alone.
  for (char** variable = environ; *variable != nullptr; ++variable) {
    const char* equals = std::strchr(*variable, '=');
    const std::size_t length =
        equals == nullptr ? std::strlen(*variable) : static_cast<std::size_t>(equals - *variable);
    bool replaced = false;
    for (const std::string& added : environment) {
      replaced = replaced || (added.size() > length && added[length] == '=' &&
                              added.compare(0, length, *variable, length) == 0);
    }
    if (!replaced) {
      variables.emplace_back(*variable);
    }
  }
  // The pointers are taken only once the list is complete, because a growing vector may move its
  // strings and leave earlier pointers dangling.
  std::vector<char*> envp;
  for (std::string& variable : variables) {
    envp.push_back(variable.data());
  }
  envp.push_back(nullptr);

  int sockets[2];
  // Both ends close on exec, so the child does not inherit this process's end. The copies that
  // dup2 makes on descriptors 0 and 1 lack that flag and stay open in the child.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) {
    fFailure = "no socket pair for " + arguments.front();
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, sockets[1], 0);
  posix_spawn_file_actions_adddup2(&actions, sockets[1], 1);
  const std::string errorFile = errors.string();
  posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  // posix_spawn does not search PATH, and it returns its error number instead of setting errno,
  // which is why the result itself goes to strerror.
  const int spawned = posix_spawn(&fPid, argv.front(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(sockets[1]);
  // With the child's end closed on this side, recv can report the end of output once the last
  // process holding that end is gone.
  fSocket = sockets[0];
  if (spawned != 0) {
    // The number is unspecified after a failed spawn; -1 keeps Kill and WaitForExit from touching
    // an unrelated process.
    fPid = -1;
    fFailure = arguments.front() + " did not start: " + std::strerror(spawned);
  }
}

LineProcess::~LineProcess() {
  Kill();
  if (fSocket >= 0) {
    ::close(fSocket);
  }
}

bool LineProcess::ReadLine(std::string& line, Deadline deadline) {
  for (;;) {
    // Buffered lines go out first, without a look at the socket or the deadline, since one recv
    // may bring several lines at once.
    if (const std::size_t end = fBuffer.find('\n'); end != std::string::npos) {
      line = fBuffer.substr(0, end);
      fBuffer.erase(0, end + 1);
      return true;
    }
    if (fSocket < 0) {
      return false;
    }
    pollfd readable{fSocket, POLLIN, 0};
    // The time left is worked out anew on each round, so neither signals nor partial lines extend
    // the deadline.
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

bool LineProcess::Send(const std::string& line) {
  if (fSocket < 0) {
    return false;
  }
  const std::string text = line + "\n";
  std::size_t sent = 0;
  while (sent < text.size()) {
    // Without MSG_NOSIGNAL, writing to a child that has gone would raise SIGPIPE and by default
    // end this process. send may also take only part of the text, hence the loop.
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

int LineProcess::WaitForExit(std::chrono::milliseconds bound) {
  // Once the child is reaped, later calls repeat the stored status.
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
  // WNOHANG gives 0 for a child that still runs; fPid is then kept, so a later call can wait
  // again.
  if (::waitpid(fPid, &status, WNOHANG) != fPid) {
    return -1;
  }
  fPid = -1;
  // An exit code is passed on as it is, and death by a signal becomes 128 plus its number: SIGKILL
  // (9) gives 137.
  fExitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return fExitStatus;
}

void LineProcess::Kill() {
  if (fPid <= 0) {
    return;
  }
  ::kill(fPid, SIGKILL);
  int status = 0;
  ::waitpid(fPid, &status, 0);
  // The child has been reaped and its number may be reused, so a second Kill, such as the
  // destructor's, must find nothing to signal.
  fPid = -1;
}

} // namespace qev::sim
