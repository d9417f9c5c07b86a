// The test's side of `qev-client-driver`: starts one driven client in a process of its own,
// sends it commands and reads their answers, each read bounded in real time, and kills the
// process when the test lets go of it.
#pragma once

#include "sim/driver/line_process.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace qev::sim {

// What the driven client starts with (the driver's options).
struct ClientProcessSetup {
  std::filesystem::path Data; // the user's folders, made when missing
  std::string Host;           // the service's "host:port"
  std::string Ca;             // the authority the service is trusted by
  std::string Login;          // the last login, and its saved key when Key is given
  std::string Key;
  std::vector<std::string> Settings; // "section.name=value"
  // A speech-dispatcher's folder: the client speaks to it, and "spoken" reads its logger's record
  // (the program must lie beside this system's screen-reader library); empty: the stand-in
  // screen reader beside the driver.
  std::filesystem::path SpeechDispatcher;
  // Variables ("NAME=value") the driver's environment has besides the caller's.
  std::vector<std::string> Environment;
};

// One answer: its first line ("ok ..." or "error ...") and, for a reading command, the lines read.
struct DriverAnswer {
  std::string Line;
  std::vector<std::string> Lines;
  bool Ok() const { return Line == "ok" || Line.starts_with("ok "); }
  // The lines read, joined, each ending in "\n".
  std::string Text() const;
};

class ClientProcess {
public:
  // Starts `program` (the driver) with the setup; its error output goes to
  // `<data>/driver-errors.log`.
  ClientProcess(const std::string& program, const ClientProcessSetup& setup);
  ~ClientProcess();
  ClientProcess(const ClientProcess&) = delete;
  ClientProcess& operator=(const ClientProcess&) = delete;

  // Waits for the driver to say that the client's window is up; false (with the reason in
  // Failure()) when something else came, the process ended, or `bound` passed.
  bool Ready(std::chrono::milliseconds bound = std::chrono::seconds(90));
  // Sends one command line and reads its answer, at most `bound` for it; a driver that does not
  // answer in time gives an answer line starting with "error " that says so.
  DriverAnswer Command(const std::string& line,
                       std::chrono::milliseconds bound = std::chrono::seconds(90));
  // Asks the driver to quit and waits for it to end: its exit status, or -1 when it did not end
  // within `bound` (it is killed then).
  int Quit(std::chrono::milliseconds bound = std::chrono::seconds(90));
  // Waits for the process to end by itself: its exit status, or -1 after `bound`.
  int WaitForExit(std::chrono::milliseconds bound);

  const std::string& Failure() const { return fFailure; }
  // What the driver wrote on its error output: nothing while all goes well (a sanitizer's report
  // lands here).
  std::string ErrorOutput() const;
  // The driver's error output and the client's log, for a test's failure message.
  std::string Diagnostics() const;

private:
  std::filesystem::path fData;
  std::unique_ptr<LineProcess> fProcess;
  std::string fFailure;
};

} // namespace qev::sim
