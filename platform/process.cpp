// What every system's process backend shares: the checks and error text of a start, the bounds of
// a wait, and running a program to its end under a bound.
#include "platform/process.h"

#include "platform/process_wait.h"

#include <algorithm>
#include <atomic>

namespace qev::platform {

namespace {

// Null stands for the build's own opener. The pointer is borrowed, not owned.
std::atomic<DesktopOpener*> gInstalledOpener{nullptr};

} // namespace

bool RecordingDesktopOpener::Open(std::string_view address) {
  std::lock_guard lock(fLock);
  fOpened.emplace_back(address);
  return true;
}

std::vector<std::string> RecordingDesktopOpener::Opened() {
  std::lock_guard lock(fLock);
  return fOpened;
}

DesktopOpener& SystemDesktopOpener() {
  DesktopOpener* installed = gInstalledOpener.load();
  return installed != nullptr ? *installed : DefaultDesktopOpener();
}

DesktopOpener* InstallDesktopOpener(DesktopOpener* opener) {
  // Swapping in one step means two threads installing at once cannot both be given the same
  // previous opener.
  return gInstalledOpener.exchange(opener);
}

ProcessClock::time_point DeadlineAfter(std::chrono::milliseconds timeout) {
  const ProcessClock::time_point now = ProcessClock::now();
  // Adding NoTimeout to the current time would overflow, so a timeout that reaches past the
  // clock's range becomes the clock's last moment. A negative one counts as zero: -5 ms gives a
  // deadline of now.
  if (timeout >= std::chrono::duration_cast<std::chrono::milliseconds>(
                     ProcessClock::time_point::max() - now)) {
    return ProcessClock::time_point::max();
  }
  return now + std::max(timeout, std::chrono::milliseconds{0});
}

long MillisecondsUntil(ProcessClock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - ProcessClock::now());
  // Never negative, which poll would take as a wait without end, and at most a minute: with 90 s
  // left this gives 60000, and the caller's loop asks again.
  return static_cast<long>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, 60000));
}

void AppendCollected(std::string& into, const char* data, std::size_t count) {
  // The inner min keeps the unsigned subtraction from wrapping. With 10 bytes of room and 4096
  // arriving, 10 are kept and the rest dropped.
  const std::size_t room = Process::MaxCollected - std::min(into.size(), Process::MaxCollected);
  into.append(data, std::min(room, count));
}

std::unique_ptr<Process> Process::Start(const ProcessCommand& command, ProcessOutput output,
                                        std::string* error) {
  // Stands when the program name is empty; otherwise StartChild replaces it on failure.
  std::string why = "no program named";
  std::unique_ptr<Process> process;
  try {
    if (!command.Program.empty()) {
      process = StartChild(command, output, why);
    }
  } catch (...) {
    why = "out of memory";
  }
  if (!process && error) {
    *error = command.Program + ": " + why;
  }
  return process;
}

ProcessResult RunProcess(const ProcessCommand& command, std::chrono::milliseconds timeout) {
  ProcessResult result;
  std::unique_ptr<Process> process = Process::Start(command, ProcessOutput::Collect, &result.Error);
  if (!process) {
    return result;
  }
  result.Started = true;
  result.ExitCode = process->Wait(timeout);
  // No exit code means the child outlived the bound. After the kill, the second wait collects its
  // status, on POSIX usually 137 (128 + SIGKILL's 9).
  if (!result.ExitCode) {
    result.TimedOut = true;
    process->Kill();
    result.ExitCode = process->Wait(Process::NoTimeout);
  }
  // Wait is what fills these texts, so they are taken last; a child that timed out still leaves
  // what was read from it.
  result.Output = process->Output();
  result.ErrorOutput = process->ErrorOutput();
  return result;
}

} // namespace qev::platform
