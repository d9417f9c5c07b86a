// Runs the qev-sim program with the real extension library and reads its report.
#include "tests/e2e/transcript.h"
#include "tests/sim/qev_sim_run.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Each test reads two things from the returned run: ExitCode, and Output, the text in which the
// report's lines are searched for.
qev::sim::testing::TSimRun RunSim(const std::string& arguments) {
  return qev::sim::testing::RunSimProgram(QEV_SIM_PROGRAM, arguments);
}

std::string PluginArguments() {
  const auto resources = qev::testing::TestResources();
  return std::string("--plugin ") + QEV_EXTENSION_LIBRARY + " --resource-path " +
         resources.string();
}

// Counts occurrences of a non-empty part. The search resumes one character past the start of each
// match, so overlapping matches count too: "aa" is found twice in "aaa".
std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

TEST(QevSim, LoadsTheExtensionRegistersItsHooksAndUnloadsCleanly) {
  const auto run = RunSim(PluginArguments());
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  const std::string& out = run.Output;
  EXPECT_NE(out.find("ReaperPluginEntry(instance, record) = 1: loaded"), std::string::npos) << out;
  EXPECT_NE(out.find("functions looked up: 806, found: 806"), std::string::npos) << out;
  // One string spans the three lines, so the hooks must be registered in this order with nothing
  // reported between them.
  const auto hooks = out.find("registered \"hookcommand\"\n  registered \"hookcommand2\"\n"
                              "  registered \"toggleaction\"");
  EXPECT_NE(hooks, std::string::npos) << out;
  EXPECT_NE(out.find("named mutex \"DorvaneForReaper_win32\""), std::string::npos) << out;
  // The start's automatic update check reached the simulated REAPER, once, instead of the web
  // service.
  EXPECT_EQ(Count(out, "  update check: "), 1u) << out;
  EXPECT_NE(out.find("update checks held: 1\n  update check: last_check_update_app= "
                     "check_updates_app=0 "),
            std::string::npos)
      << out;
  const auto unloaded = out.find("ReaperPluginEntry(instance, null) = 1: unloaded");
  ASSERT_NE(unloaded, std::string::npos) << out;
  // The search starts at the unload line, so a "named mutexes: none" printed earlier in the report
  // cannot satisfy it.
  EXPECT_NE(out.find("named mutexes: none", unloaded), std::string::npos) << out;
  EXPECT_NE(out.find("message boxes: 0"), std::string::npos) << out;
}

TEST(QevSim, AReaperLackingARequiredFunctionIsRefusedWithOneMessage) {
  const auto run = RunSim(PluginArguments() + " --hide GetTrack --hide TrackFX_GetParamIdent");
  EXPECT_EQ(run.ExitCode, 3) << run.Output;
  const std::string& out = run.Output;
  EXPECT_NE(out.find("= 0: refused"), std::string::npos) << out;
  // Two names are hidden but only one lookup fails, 802 - 801 = 1, and the lookups end four short
  // of the 806 of a full load.
  EXPECT_NE(out.find("functions looked up: 802, found: 801"), std::string::npos) << out;
  EXPECT_EQ(Count(out, "[REAPER Qev] Requires REAPER version no less than 6.12!"), 1u) << out;
  // Count matches substrings, so zero here rules out a registration of any kind, not just the
  // three hooks.
  EXPECT_EQ(Count(out, "registered"), 0u) << out;
  EXPECT_NE(out.find("named mutexes: none"), std::string::npos) << out;
}

// A FIFO named like a language file would hold REAPER's start-up if the extension opened it to
// read its caption: start-up goes on, and the log says why the file was passed over.
TEST(QevSim, AFifoAmongTheLanguagesDoesNotHoldStartUp) {
  // The process id keeps test processes running at the same time out of each other's folders.
  const auto resources =
      std::filesystem::temp_directory_path() / ("qev-e2e-fifo-" + std::to_string(::getpid()));
  const auto languages = resources / "Qev" / "languages";
  std::filesystem::create_directories(languages);
  const auto fifo = languages / "xx.lng";
  // The FIFO must exist before the run. Mode 0600 lets the owner open it, and a plain blocking
  // open for reading would then wait for a writer that never comes.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto run = RunSim(std::string("--plugin ") + QEV_EXTENSION_LIBRARY + " --resource-path " +
                          resources.string());
  EXPECT_EQ(run.ExitCode, 0) << run.Output;
  EXPECT_NE(run.Output.find("= 1: loaded"), std::string::npos) << run.Output;
  std::ifstream log(resources / "Qev" / "logs" / "qev.log", std::ios::binary);
  std::ostringstream logged;
  logged << log.rdbuf();
  EXPECT_NE(logged.str().find(fifo.string() + ": not a regular file"), std::string::npos)
      << logged.str();
  std::filesystem::remove_all(resources);
}

TEST(QevSim, BadArgumentsAreReportedNotCrashedOn) {
  struct Case {
    std::string arguments;
    int exitCode;
  };
  // Exit code 1 stands for unusable arguments and 2 for a library that cannot be loaded. "--plugin
  // x --run-ms soon" gives 1 although x is no library either, so the bad number is what decides.
  const Case cases[] = {
      {"", 1},
      {"--plugin", 1},
      {"--plugin x --run-ms soon", 1},
      {"--plugin /nonexistent/libnothing.so", 2},
  };
  for (const Case& c : cases) {
    const auto run = RunSim(c.arguments);
    EXPECT_EQ(run.ExitCode, c.exitCode) << c.arguments << "\n" << run.Output;
  }
}

} // namespace
