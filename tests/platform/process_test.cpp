// Child processes against small real programs. A wait is bounded by Bound; no test depends on how
// fast a child runs except that one sleeping for a minute is still running right after its start.
#include "platform/process.h"
#include "tests/common/temp_folder.h"

#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace qev::platform {
namespace {

using namespace std::chrono_literals;

// Long enough that only a hang reaches it; a child that ends sooner ends the wait.
constexpr std::chrono::milliseconds Bound = 20s;

ProcessResult Shell(const std::string& script, std::vector<std::string> args = {},
                    std::string folder = {}) {
  // After "-c" and the script, the shell takes the next word as $0. The "sh" fills that place, so
  // args start at $1 and "$@" holds exactly them.
  std::vector<std::string> all{"-c", script, "sh"};
  all.insert(all.end(), args.begin(), args.end());
  return RunProcess({"/bin/sh", all, std::move(folder)}, Bound);
}

TEST(Processes, ExitCodeOutputAndErrorOfEndedPrograms) {
  struct Case {
    ProcessCommand command;
    int exitCode;
    std::string output;
    std::string errorOutput;
  };
  const Case cases[] = {
      {{"/bin/sh", {"-c", "echo out; echo err >&2; exit 3"}}, 3, "out\n", "err\n"},
      {{"/bin/true", {}}, 0, "", ""},
      {{"sh", {"-c", "echo found in the search path"}}, 0, "found in the search path\n", ""},
      // Standard input is the null device: a program reading it ends instead of waiting.
      {{"/bin/sh", {"-c", "cat; echo read to the end"}}, 0, "read to the end\n", ""},
      {{"/bin/sh", {"-c", "kill -9 $$"}}, 128 + 9, "", ""},
  };
  for (const Case& c : cases) {
    // back() must not be called on an empty list, and /bin/true has no arguments.
    SCOPED_TRACE(c.command.Program + " " +
                 (c.command.Arguments.empty() ? "" : c.command.Arguments.back()));
    const ProcessResult result = RunProcess(c.command, Bound);
    EXPECT_TRUE(result.Started);
    EXPECT_FALSE(result.TimedOut);
    // A child ended by a signal reports 128 plus the signal's number, so the one that kills itself
    // with 9 gives 137.
    EXPECT_EQ(result.ExitCode, c.exitCode);
    EXPECT_EQ(result.Output, c.output);
    EXPECT_EQ(result.ErrorOutput, c.errorOutput);
  }
}

TEST(Processes, ArgumentsReachTheProgramUnchanged) {
  // printf repeats its format for each argument, so the brackets show where each begins and ends:
  // the empty one appears as [], and "a b" stays in one piece.
  const ProcessResult result =
      Shell("printf '[%s]' \"$@\"", {"a b", "", "\"quoted\"", "$HOME", "back\\slash", "*"});
  EXPECT_EQ(result.Output, "[a b][][\"quoted\"][$HOME][back\\slash][*]");
}

TEST(Processes, AProgramThatCannotStartSaysWhyAndRunsNothing) {
  const std::string missingFolder = "/nonexistent-qev-folder/inner";
  const ProcessCommand commands[] = {
      {"/nonexistent-qev-program", {}},
      {"qev-no-such-program-anywhere", {}},
      {"", {}},
      {"/bin/true", {}, missingFolder},
  };
  for (const ProcessCommand& command : commands) {
    SCOPED_TRACE(command.Program + " in " + command.WorkingFolder);
    std::string error;
    EXPECT_EQ(Process::Start(command, ProcessOutput::Collect, &error), nullptr);
    // The message names the program even when the working folder is at fault; for the empty name
    // only ": " is looked for.
    EXPECT_NE(error.find(command.Program + ": "), std::string::npos) << error;
    const ProcessResult result = RunProcess(command, Bound);
    EXPECT_FALSE(result.Started);
    // No exit code at all, since a 0 would read as success.
    EXPECT_FALSE(result.ExitCode);
    EXPECT_FALSE(result.Error.empty());
  }
}

TEST(Processes, TheChildRunsInTheWorkingFolder) {
  const common::testing::TTempFolder parent("qev-process-");
  const std::filesystem::path folder = parent.Path() / "folder with blank";
  std::filesystem::create_directories(folder);
  const ProcessResult result = Shell("pwd -P", {}, folder.string());
  // pwd -P prints the path with links resolved, so the expected one is made canonical too; the
  // temporary folder may itself lie behind a link.
  EXPECT_EQ(result.Output, std::filesystem::canonical(folder).string() + "\n");
}

TEST(Processes, OutputLargerThanAPipeIsCollectedWhole) {
  // Both amounts exceed what a pipe usually holds, and a child blocks on a full one. Reading the
  // output to its end first would hang here: the child fills the error pipe while its output is
  // still open. Both must be drained as it runs.
  const ProcessResult result = Shell("head -c 1000000 /dev/zero; head -c 300000 /dev/zero >&2");
  EXPECT_EQ(result.ExitCode, 0);
  EXPECT_EQ(result.Output.size(), 1000000u);
  EXPECT_EQ(result.ErrorOutput.size(), 300000u);
}

TEST(Processes, ARunningChildIsReportedKilledAndThenGivesItsStatus) {
  // exec puts sleep in the shell's place, so that Kill hits the sleeping process itself and leaves
  // no grandchild behind.
  std::unique_ptr<Process> child = Process::Start({"/bin/sh", {"-c", "exec sleep 60"}});
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->Wait(0ms), std::nullopt);
  child->Kill();
  EXPECT_EQ(child->Wait(Bound), 128 + 9);
  // The system hands out a child's status once, so this second answer must come from what the
  // first Wait kept.
  EXPECT_EQ(child->Wait(0ms), 128 + 9);
  child->Kill(); // ended already: nothing happens
}

TEST(Processes, RunningPastTheBoundKillsTheChild) {
  // A bound of zero has passed at once. The exit code is still there, so the child is waited for
  // after the kill.
  const ProcessResult result = RunProcess({"/bin/sh", {"-c", "exec sleep 60"}}, 0ms);
  EXPECT_TRUE(result.Started);
  EXPECT_TRUE(result.TimedOut);
  EXPECT_EQ(result.ExitCode, 128 + 9);
}

TEST(Processes, TheHostsOpenFilesAreNotInherited) {
  const int fd = open("/dev/null", O_RDONLY); // no close-on-exec, as a careless host opens them
  ASSERT_GE(fd, 0);
  const ProcessResult result = Shell("test -e /proc/self/fd/" + std::to_string(fd));
  close(fd);
  // test gives 1 for a path that is not there and more than 1 for an error of its own, so exactly
  // 1 is asked for.
  EXPECT_EQ(result.ExitCode, 1);
}

} // namespace
} // namespace qev::platform
