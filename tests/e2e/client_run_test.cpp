// `make run`'s client part as `make run` runs it (qev-client-run, headless here): the test service,
// Alice's client opened from the simulated REAPER and signed in with the code the service sent, a
// chess room, Bob's client joining it, and the four-move mate. The transcript's lines beside this
// test are matched in order for each of its voices (Alice's, Bob's, and what the users do), since
// what two processes say comes in whichever order their machines take; each is the start of a line
// of the run (an announcement may run on: "Bob joins and watches only…"), and the run's other
// lines (the status's "Connecting", heard only now and then on loopback) may come between.
#include "platform/process.h"
#include "tests/common/temp_folder.h"
#include "tests/e2e/transcript.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace qev {
namespace {

namespace fs = std::filesystem;

// The lines of a transcript that start with `voice`, in order.
std::vector<std::string> Voice(const std::string& transcript, const std::string& voice) {
  std::vector<std::string> lines;
  std::istringstream in(transcript);
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with(voice)) {
      lines.push_back(line);
    }
  }
  return lines;
}

// The expected lines missing from `heard`, in order: each is looked for, as the start of a line,
// after the one before.
std::vector<std::string> Missing(const std::vector<std::string>& expected,
                                 const std::vector<std::string>& heard) {
  std::vector<std::string> missing;
  std::size_t at = 0;
  for (const std::string& line : expected) {
    std::size_t found = at;
    while (found < heard.size() && !heard[found].starts_with(line)) {
      ++found;
    }
    if (found == heard.size()) {
      missing.push_back(line);
    } else {
      at = found + 1;
    }
  }
  return missing;
}

// On a display (tests/atspi/with_display.sh chooses the Qt backend) Alice's client shows its
// window there, as `make run` shows it where a display is: its controls take the focus as its
// screens show, so the keys that reach the room list and the board differ.
TEST(ClientRun, AliceAndBobSignInMeetInAChessRoomAndPlayToMate) {
  const char* backend = std::getenv("QEV_UI_BACKEND");
  const bool display = backend != nullptr && std::string(backend) == "qt";
  const fs::path folder =
      fs::path(QEV_E2E_PROJECTS) / (display ? "client-run-display" : "client-run");
  std::vector<std::string> arguments = {folder.string()};
  if (display) {
    arguments.insert(arguments.begin(), "--display");
  }
  // No speech-dispatcher of the machine speaks aloud.
  setenv("SPEECHD_ADDRESS", "unix_socket:/nonexistent/qev-e2e.sock", 1);
  const platform::ProcessResult run =
      platform::RunProcess({QEV_CLIENT_RUN, arguments}, std::chrono::minutes(8));
  ASSERT_TRUE(run.Started) << run.Error;
  ASSERT_FALSE(run.TimedOut) << run.Output << run.ErrorOutput;
  ASSERT_EQ(run.ExitCode, 0) << run.Output << run.ErrorOutput;
  const std::string expected = common::testing::ReadWholeFile(testing::SourceFolder() / "tests" /
                                                              "e2e" / "client_run_transcript.txt");
  for (const char* voice : {"Alice: ", "Bob: ", "- "}) {
    EXPECT_EQ(Missing(Voice(expected, voice), Voice(run.Output, voice)), std::vector<std::string>{})
        << voice << "\n"
        << run.Output;
  }
}

} // namespace
} // namespace qev
