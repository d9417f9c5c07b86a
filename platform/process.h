// Child processes: the browser and programs the desktop openers start, programs a script runs, and
// LilyPond run in a folder with its output read back. A child reads the null device as its
// standard input (on Windows one whose output is collected; the others get a console of their
// own), so it never waits for a key nobody will press.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qev::platform {

struct ProcessCommand {
  std::string Program = {}; // a path, or a name the system looks up in its search path
  std::vector<std::string> Arguments = {};
  std::string WorkingFolder = {}; // empty: this process's current folder
};

enum class ProcessOutput {
  Inherit, // the child writes where this process writes
  Collect, // standard output and error are read into texts; on Windows no console is shown
};

class Process {
public:
  // For Wait: no bound at all.
  static constexpr std::chrono::milliseconds NoTimeout = std::chrono::milliseconds::max();
  // Each collected stream keeps at most this much; the rest is read and dropped, so a chatty
  // child never blocks on a full pipe.
  static constexpr std::size_t MaxCollected = 16 * 1024 * 1024;

  // Null when the program cannot be started (no such program, not executable, no such working
  // folder); `error` (when given) then says why.
  static std::unique_ptr<Process> Start(const ProcessCommand& command,
                                        ProcessOutput output = ProcessOutput::Inherit,
                                        std::string* error = nullptr);
  // Starts the program and lets it run on its own: nothing waits for it, and it leaves no
  // zombie behind when it ends. False (with `error`) when it cannot be started.
  static bool StartDetached(const ProcessCommand& command, std::string* error = nullptr);

  // A child that is still running is killed and reaped.
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  // Waits at most `timeout` for the child to end, reading collected output meanwhile. The exit
  // code once it has ended (128 + the signal's number for a child a signal ended), nothing
  // while it still runs. Call from one thread at a time.
  std::optional<int> Wait(std::chrono::milliseconds timeout);
  // Ends the child at once; a later Wait gives its status. Nothing when it has ended already.
  void Kill();
  // Asks the child to end, so that it can clean up first (SIGTERM; on Windows, as Kill). Nothing
  // when it has ended already.
  void Terminate();

  const std::string& Output() const { return fOutput; }
  const std::string& ErrorOutput() const { return fErrorOutput; }

private:
  struct Impl;
  // The system's start; null with `why` set when it fails.
  static std::unique_ptr<Process> StartChild(const ProcessCommand& command, ProcessOutput output,
                                             std::string& why);
  explicit Process(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> fImpl;
  std::string fOutput;
  std::string fErrorOutput;
};

struct ProcessResult {
  bool Started = false;
  bool TimedOut = false; // still running at the bound, and killed (ExitCode tells how it ended)
  std::optional<int> ExitCode;
  std::string Output;
  std::string ErrorOutput;
  std::string Error; // why it could not be started
};

// Runs the program with its output collected and waits at most `timeout` for it; a child still
// running then is killed.
ProcessResult RunProcess(const ProcessCommand& command, std::chrono::milliseconds timeout);

// The desktop's "open" of a web address: the user's default browser shows it. Callers decide what
// may be opened; the opener only hands the text over.
class DesktopOpener {
public:
  virtual ~DesktopOpener() = default;
  // True when the desktop took the address (the opener started, or the shell accepted it).
  virtual bool Open(std::string_view address) = 0;
};

// An opener that opens nothing and records every address it was given: tests install it, and so
// does a host that must never start a browser. Safe to use from any thread.
class RecordingDesktopOpener final : public DesktopOpener {
public:
  bool Open(std::string_view address) override;
  std::vector<std::string> Opened();

private:
  std::mutex fLock;
  std::vector<std::string> fOpened;
};

// The process's opener: the one installed, else the build's own (the shell's "open" verb on
// Windows; xdg-open, started on its own, elsewhere).
DesktopOpener& SystemDesktopOpener();
// Makes `opener` the process's opener and returns the previous one (null for the build's own).
// The caller keeps ownership and puts the previous one back before destroying it.
DesktopOpener* InstallDesktopOpener(DesktopOpener* opener);
DesktopOpener& DefaultDesktopOpener();

// The command line of the program this process runs (the host that loaded the libraries), the
// program itself first, in UTF-8; empty when the system does not say.
std::vector<std::string> ThisProcessArguments();

} // namespace qev::platform
