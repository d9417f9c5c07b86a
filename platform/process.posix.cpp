// Child processes over posix_spawnp. Nothing forks: the host has threads, and after fork only
// async-signal-safe calls would be allowed in the child. The working folder and the closing of
// every inherited descriptor are file actions of the spawn itself.
#include "platform/process.h"

#include "platform/process_wait.h"
#include "platform/thread.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace qev::platform {

struct Process::Impl {
  pid_t Pid = -1;
  int PidFd = -1; // readable once the child has ended; -1 where the kernel has none
  int OutFd = -1; // the read ends of the collected streams, -1 once at their end
  int ErrFd = -1;
  std::optional<int> ExitCode;
};

namespace {

// Without a process descriptor the wait looks at the child this often.
constexpr std::chrono::milliseconds PollStep{10};

void CloseFd(int& fd) {
  if (fd >= 0) {
    close(fd);
    fd = -1;
  }
}

class SpawnSetup {
public:
  SpawnSetup() {
    posix_spawn_file_actions_init(&fActions);
    posix_spawnattr_init(&fAttributes);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&fActions);
    posix_spawnattr_destroy(&fAttributes);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
  posix_spawn_file_actions_t fActions;
  posix_spawnattr_t fAttributes;
};

// The host may block signals or ignore SIGPIPE; the child starts with neither.
int ResetSignals(posix_spawnattr_t& attributes) {
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  if (int failed = posix_spawnattr_setsigmask(&attributes, &none)) {
    return failed;
  }
  if (int failed = posix_spawnattr_setsigdefault(&attributes, &all)) {
    return failed;
  }
  return posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
}

std::optional<int> ExitCodeOf(int status) {
  if (WIFEXITED(status)) {
    return WEXITSTATUS(status);
  }
  if (WIFSIGNALED(status)) {
    return 128 + WTERMSIG(status);
  }
  return std::nullopt;
}

// Reads what is there; false at the stream's end or on an error.
bool ReadSome(int fd, std::string& into) {
  char buffer[16384];
  const ssize_t got = read(fd, buffer, sizeof buffer);
  if (got < 0) {
    return errno == EINTR || errno == EAGAIN;
  }
  if (got == 0) {
    return false;
  }
  AppendCollected(into, buffer, static_cast<std::size_t>(got));
  return true;
}

} // namespace

Process::Process(std::unique_ptr<Impl> impl) : fImpl(std::move(impl)) {}

std::unique_ptr<Process> Process::StartChild(const ProcessCommand& command, ProcessOutput output,
                                             std::string& why) {
  auto fail = [&](int code) -> std::unique_ptr<Process> {
    why = std::strerror(code);
    return nullptr;
  };
  std::vector<std::string> args{command.Program};
  args.insert(args.end(), command.Arguments.begin(), command.Arguments.end());
  std::vector<char*> argv;
  for (std::string& arg : args) {
    argv.push_back(arg.data());
  }
  argv.push_back(nullptr);

  auto impl = std::make_unique<Impl>();
  int outPipe[2] = {-1, -1};
  int errPipe[2] = {-1, -1};
  auto closePipes = [&] {
    for (int* fd : {&outPipe[0], &outPipe[1], &errPipe[0], &errPipe[1]}) {
      CloseFd(*fd);
    }
  };
  if (output == ProcessOutput::Collect &&
      (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0)) {
    const int code = errno;
    closePipes();
    return fail(code);
  }

  SpawnSetup setup;
  int failed =
      posix_spawn_file_actions_addopen(&setup.fActions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (!failed && output == ProcessOutput::Collect) {
    failed = posix_spawn_file_actions_adddup2(&setup.fActions, outPipe[1], STDOUT_FILENO);
    if (!failed) {
      failed = posix_spawn_file_actions_adddup2(&setup.fActions, errPipe[1], STDERR_FILENO);
    }
  }
  // The host's own descriptors (project files, sockets) are none of the child's business.
  if (!failed) {
    failed = posix_spawn_file_actions_addclosefrom_np(&setup.fActions, STDERR_FILENO + 1);
  }
  if (!failed && !command.WorkingFolder.empty()) {
    failed = posix_spawn_file_actions_addchdir_np(&setup.fActions, command.WorkingFolder.c_str());
  }
  if (!failed) {
    failed = ResetSignals(setup.fAttributes);
  }
  if (!failed) {
    failed = posix_spawnp(&impl->Pid, argv[0], &setup.fActions, &setup.fAttributes, argv.data(),
                          environ);
  }
  CloseFd(outPipe[1]);
  CloseFd(errPipe[1]);
  if (failed) {
    closePipes();
    return fail(failed);
  }
  impl->OutFd = outPipe[0];
  impl->ErrFd = errPipe[0];
  const long pidFd = syscall(SYS_pidfd_open, impl->Pid, 0);
  impl->PidFd = pidFd >= 0 ? static_cast<int>(pidFd) : -1;
  if (impl->PidFd >= 0) {
    fcntl(impl->PidFd, F_SETFD, FD_CLOEXEC);
  }
  return std::unique_ptr<Process>(new Process(std::move(impl)));
}

bool Process::StartDetached(const ProcessCommand& command, std::string* error) {
  std::unique_ptr<Process> process = Start(command, ProcessOutput::Inherit, error);
  if (!process) {
    return false;
  }
  // A small thread of its own reaps the child whenever it ends. Should none start, the child
  // still runs and stays a zombie until the host ends, which is better than not starting it.
  const pid_t pid = process->fImpl->Pid;
  process->fImpl->Pid = -1;
  Thread::Start(
      [pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
      },
      64 * 1024, Thread::Ownership::Detached, "qev reaper");
  return true;
}

std::optional<int> Process::Wait(std::chrono::milliseconds timeout) {
  Impl& impl = *fImpl;
  if (impl.ExitCode || impl.Pid < 0) {
    return impl.ExitCode;
  }
  const ProcessClock::time_point deadline = DeadlineAfter(timeout);
  auto reaped = [&impl] {
    int status = 0;
    const pid_t got = waitpid(impl.Pid, &status, WNOHANG);
    if (got == impl.Pid) {
      impl.ExitCode = ExitCodeOf(status).value_or(-1);
    } else if (got < 0 && errno == ECHILD) {
      impl.ExitCode = -1; // the host reaped it behind our back; its status is lost
    }
    return impl.ExitCode.has_value();
  };
  auto readReady = [&](pollfd* fds, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
        continue;
      }
      int& fd = fds[i].fd == impl.OutFd ? impl.OutFd : impl.ErrFd;
      if (!ReadSome(fd, &fd == &impl.OutFd ? fOutput : fErrorOutput)) {
        CloseFd(fd);
      }
    }
  };
  while (!reaped()) {
    const ProcessClock::time_point now = ProcessClock::now();
    if (now >= deadline) {
      return std::nullopt;
    }
    pollfd fds[3] = {{impl.OutFd, POLLIN, 0}, {impl.ErrFd, POLLIN, 0}, {impl.PidFd, POLLIN, 0}};
    int wait = static_cast<int>(MillisecondsUntil(deadline));
    if (impl.PidFd < 0) {
      wait = std::min(wait, static_cast<int>(PollStep.count()));
    }
    if (poll(fds, 3, wait) > 0) {
      readReady(fds, 2);
    }
  }
  // The pipes hold whatever the child wrote before it ended; take it without waiting for an end
  // of stream that a grandchild could hold back.
  const ProcessClock::time_point drainEnd = ProcessClock::now() + DrainBound;
  while ((impl.OutFd >= 0 || impl.ErrFd >= 0) && ProcessClock::now() < drainEnd) {
    pollfd fds[2] = {{impl.OutFd, POLLIN, 0}, {impl.ErrFd, POLLIN, 0}};
    if (poll(fds, 2, 0) <= 0) {
      break;
    }
    readReady(fds, 2);
  }
  CloseFd(impl.OutFd);
  CloseFd(impl.ErrFd);
  CloseFd(impl.PidFd);
  return impl.ExitCode;
}

void Process::Kill() {
  if (fImpl->Pid >= 0 && !fImpl->ExitCode) {
    kill(fImpl->Pid, SIGKILL);
  }
}

void Process::Terminate() {
  if (fImpl->Pid >= 0 && !fImpl->ExitCode) {
    kill(fImpl->Pid, SIGTERM);
  }
}

Process::~Process() {
  Impl& impl = *fImpl;
  if (impl.Pid >= 0 && !impl.ExitCode) {
    kill(impl.Pid, SIGKILL);
    int status = 0;
    while (waitpid(impl.Pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  CloseFd(impl.OutFd);
  CloseFd(impl.ErrFd);
  CloseFd(impl.PidFd);
}

std::vector<std::string> ThisProcessArguments() {
  // Libraries get no argv of their own: the kernel keeps the command line, NUL-separated.
  std::vector<std::string> arguments;
  const int fd = open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return arguments;
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0 && text.size() < (1u << 20);)
    text.append(buffer, static_cast<size_t>(n));
  close(fd);
  for (size_t start = 0; start < text.size();) {
    const size_t end = std::min(text.find('\0', start), text.size());
    arguments.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return arguments;
}

namespace {

// xdg-open hands the address to the desktop's own opener; it runs on its own and is reaped by the
// process layer, so nothing waits on a browser.
class TXdgDesktopOpener final : public DesktopOpener {
public:
  bool Open(std::string_view address) override {
    return Process::StartDetached({"xdg-open", {std::string(address)}});
  }
};

} // namespace

DesktopOpener& DefaultDesktopOpener() {
  static TXdgDesktopOpener opener;
  return opener;
}

} // namespace qev::platform
