// The process layer's Windows backend against the system (under Wine in CI): command-line
// quoting as the child's C runtime reads it back, exit codes, both collected streams, the working
// folder, kill (of the child and what it started), and programs that cannot start. Every wait is
// bounded.
#include "platform/process.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <windows.h>

namespace qev::platform {
namespace {

using namespace std::chrono_literals;

// Upper limit for the waits, so that a hung child fails the test instead of stalling the run.
constexpr std::chrono::milliseconds Bound = 30s;

std::string Child() {
  std::string path = QEV_PROCESS_CHILD;
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

TEST(WindowsProcesses, ArgumentsReachTheChildUnchanged) {
  // The C runtime takes backslashes literally except before a quote, so x\"y has to travel as
  // x\\\"y, and an empty argument has to be quoted or it vanishes.
  const std::vector<std::string> args{
      "plain",  "a b",      "", "\"quoted\"", "back\\slash", "ends\\", "\\\\server\\share\\",
      "x\\\"y", "tab\there"};
  const ProcessResult result = RunProcess({Child(), args}, Bound);
  ASSERT_TRUE(result.Started) << result.Error;
  std::string expected;
  for (const std::string& arg : args) {
    expected += "[" + arg + "]";
  }
  EXPECT_EQ(result.Output, expected);
  // The child returns argc - 1, here 9; an argument lost or split in two would change the count.
  EXPECT_EQ(result.ExitCode, static_cast<int>(args.size()));
}

TEST(WindowsProcesses, ExitCodesAndBothStreamsOfCmd) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string output;
    std::string errorOutput;
  };
  // The arguments have to reach cmd unquoted where they need no quotes: a quoted 1>&2 would be
  // echoed instead of redirecting. The blank before the redirection belongs to the echoed text,
  // hence "err " with a trailing space.
  const Case cases[] = {
      {{"/c", "exit", "3"}, 3, "", ""},
      {{"/c", "echo", "out"}, 0, "out\r\n", ""},
      {{"/c", "echo", "err", "1>&2"}, 0, "", "err \r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    const ProcessResult result = RunProcess({"cmd", c.args}, Bound);
    ASSERT_TRUE(result.Started) << result.Error;
    EXPECT_FALSE(result.TimedOut);
    EXPECT_EQ(result.ExitCode, c.exitCode);
    EXPECT_EQ(result.Output, c.output);
    EXPECT_EQ(result.ErrorOutput, c.errorOutput);
  }
}

TEST(WindowsProcesses, TheChildRunsInTheWorkingFolder) {
  const ProcessResult result = RunProcess({"cmd", {"/c", "cd"}, "C:\\windows"}, Bound);
  ASSERT_TRUE(result.Started) << result.Error;
  EXPECT_EQ(result.Output, "C:\\windows\r\n");
}

TEST(WindowsProcesses, OutputLargerThanAPipeIsCollectedWhole) {
  // The child writes an 'e' for each i divisible by 3, so 300000 bytes of output come with 100000
  // of error output. Both pipes must be drained together, or the child would block on a full one
  // and never exit.
  const ProcessResult result = RunProcess({Child(), {"--bytes", "300000"}}, Bound);
  EXPECT_EQ(result.ExitCode, 0);
  EXPECT_EQ(result.Output.size(), 300000u);
  EXPECT_EQ(result.ErrorOutput.size(), 100000u);
}

TEST(WindowsProcesses, ARunningChildIsReportedKilledAndThenGivesItsStatus) {
  std::unique_ptr<Process> child = Process::Start({Child(), {"--wait"}});
  ASSERT_NE(child, nullptr);
  // An empty result means the child is still running; a zero wait only polls.
  EXPECT_EQ(child->Wait(0ms), std::nullopt);
  child->Kill();
  EXPECT_EQ(child->Wait(Bound), 128 + 9);
  // A wait that runs out kills the child too, and the result carries the same status, 137, as an
  // explicit kill.
  const ProcessResult result = RunProcess({Child(), {"--wait"}}, 0ms);
  EXPECT_TRUE(result.TimedOut);
  EXPECT_EQ(result.ExitCode, 128 + 9);
}

TEST(WindowsProcesses, AKilledChildTakesWhatItStartedWithIt) {
  std::unique_ptr<Process> child = Process::Start({Child(), {"--start-and-wait"}}, ProcessOutput::Collect);
  ASSERT_NE(child, nullptr);
  // Up to 300 rounds of 100 ms, about 30 s. Wait serves as the pause and also shows that the child
  // has not exited early; the newline shows that the whole id has arrived.
  for (int i = 0; i < 300 && child->Output().find('\n') == std::string::npos; ++i) {
    ASSERT_EQ(child->Wait(100ms), std::nullopt) << child->Output();
  }
  const DWORD id = std::stoul(child->Output());
  // Opened before the kill, because the handle keeps the process object alive to be waited on and
  // its id from being reused.
  const HANDLE grandchild = OpenProcess(SYNCHRONIZE, FALSE, id);
  ASSERT_NE(grandchild, nullptr);
  child->Kill();
  EXPECT_EQ(child->Wait(Bound), 128 + 9);
  // Left alone, the grandchild sleeps for 60 s, so its end within this wait comes from the kill.
  EXPECT_EQ(WaitForSingleObject(grandchild, 30000), WAIT_OBJECT_0);
  CloseHandle(grandchild);
}

TEST(WindowsProcesses, TheHostsOpenHandlesAreNotInherited) {
  // Inheritable, as the C runtime's open() makes them: only the child's own streams may pass.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const HANDLE handle = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    &inherit, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  const std::string value = std::to_string(reinterpret_cast<std::uintptr_t>(handle));
  // The child looks the number up in its own handle table and exits with 1 when nothing is open
  // there.
  const ProcessResult inChild = RunProcess({Child(), {"--handle", value}}, Bound);
  const ProcessResult itsOwn = RunProcess({Child(), {"--handle", "stdout"}}, Bound);
  CloseHandle(handle);
  ASSERT_TRUE(inChild.Started) << inChild.Error;
  EXPECT_EQ(inChild.ExitCode, 1);
  EXPECT_EQ(itsOwn.ExitCode, 0); // the child does see the handles it was given
}

TEST(WindowsProcesses, AProgramThatCannotStartSaysWhy) {
  const ProcessCommand commands[] = {
      {"qev-no-such-program-anywhere", {}},
      {"", {}},
      {"cmd", {"/c", "exit", "0"}, "C:\\no-such-qev-folder"},
  };
  for (const ProcessCommand& command : commands) {
    SCOPED_TRACE(command.Program + " in " + command.WorkingFolder);
    std::string error;
    EXPECT_EQ(Process::Start(command, ProcessOutput::Collect, &error), nullptr);
    // A prefix test: the message must begin with the program's name, even when the folder is what
    // is missing; for the empty name it begins with ": ".
    EXPECT_EQ(error.rfind(command.Program + ": ", 0), 0u) << error;
    EXPECT_FALSE(Process::StartDetached(command));
  }
  EXPECT_TRUE(Process::StartDetached({"cmd", {"/c", "exit", "0"}}));
}

} // namespace
} // namespace qev::platform
