// A program started as a child that talks in lines: what is sent goes to its standard input, its
// standard output is read a line at a time, each read bounded in real time, and its error output
// goes to a file. The child is killed when its handle goes.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace qev::sim {

class LineProcess {
public:
  using Deadline = std::chrono::steady_clock::time_point;

  // Starts `arguments` (the program first) with `environment` ("NAME=value") added to this
  // process's own; its error output goes to `errors`. Failure() says why when it did not start.
  LineProcess(const std::vector<std::string>& arguments, const std::filesystem::path& errors,
              const std::vector<std::string>& environment = {});
  ~LineProcess();
  LineProcess(const LineProcess&) = delete;
  LineProcess& operator=(const LineProcess&) = delete;

  bool Started() const { return fPid > 0 || fExitStatus >= 0; }
  // The child's process number while it runs (a program started through setsid leads a group
  // of its own by that number); -1 once it has been reaped.
  pid_t Pid() const { return fPid; }
  const std::string& Failure() const { return fFailure; }
  // The next line of output, without its end; false at the end of the output or after `deadline`.
  bool ReadLine(std::string& line, Deadline deadline);
  bool Send(const std::string& line);
  // Waits for the process to end by itself: its exit status, or -1 after `bound`.
  int WaitForExit(std::chrono::milliseconds bound);
  void Kill();

private:
  pid_t fPid = -1;
  int fSocket = -1;
  int fExitStatus = -1;
  std::string fBuffer;
  std::string fFailure;
};

} // namespace qev::sim
