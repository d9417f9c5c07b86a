// Runs the qev-sim program with the real extension library and reads its report.
#include "tests/sim/qev_sim_run.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace {

qev::sim::testing::TSimRun RunSim(const std::string& arguments) {
  return qev::sim::testing::RunSimProgram(QEV_SIM_PROGRAM, arguments);
}

std::string PluginArguments() {
  const auto resources = std::filesystem::temp_directory_path() / "qev-e2e-resources";
  std::filesystem::create_directories(resources);
  return std::string("--plugin ") + QEV_EXTENSION_LIBRARY + " --resource-path " +
         resources.string();
}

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
  const auto hooks = out.find("registered \"hookcommand\"\n  registered \"hookcommand2\"\n"
                              "  registered \"toggleaction\"");
  EXPECT_NE(hooks, std::string::npos) << out;
  EXPECT_NE(out.find("named mutex \"DorvaneForReaper_win32\""), std::string::npos) << out;
  const auto unloaded = out.find("ReaperPluginEntry(instance, null) = 1: unloaded");
  ASSERT_NE(unloaded, std::string::npos) << out;
  EXPECT_NE(out.find("named mutexes: none", unloaded), std::string::npos) << out;
  EXPECT_NE(out.find("message boxes: 0"), std::string::npos) << out;
}

TEST(QevSim, AReaperLackingARequiredFunctionIsRefusedWithOneMessage) {
  const auto run = RunSim(PluginArguments() + " --hide GetTrack --hide TrackFX_GetParamIdent");
  EXPECT_EQ(run.ExitCode, 3) << run.Output;
  const std::string& out = run.Output;
  EXPECT_NE(out.find("= 0: refused"), std::string::npos) << out;
  EXPECT_NE(out.find("functions looked up: 802, found: 801"), std::string::npos) << out;
  EXPECT_EQ(Count(out, "[REAPER Qev] Requires REAPER version no less than 6.12!"), 1u) << out;
  EXPECT_EQ(Count(out, "registered"), 0u) << out;
  EXPECT_NE(out.find("named mutexes: none"), std::string::npos) << out;
}

TEST(QevSim, BadArgumentsAreReportedNotCrashedOn) {
  struct Case {
    std::string arguments;
    int exitCode;
  };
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
