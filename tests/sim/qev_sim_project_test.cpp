// qev-sim opens a REAPER project file before it loads the extension.
#include "tests/sim/qev_sim_run.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// An unset variable reads as empty, so callers test for both at once.
std::string FromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// The source folder: from the test runner, else from where this file lies.
std::string SourceFolder() {
  // The fallback climbs three levels from this source: its file name, sim, then tests.
  const std::string root = FromEnvironment("QEV_SOURCE_DIR");
  return !root.empty() ? root
                       : fs::path(__FILE__).parent_path().parent_path().parent_path().string();
}

// The build folder: this program lives in its tests/sim folder.
std::string BuildFolder() {
  // The error code keeps read_symlink from throwing; a failure becomes an empty string, which
  // SetUp reports.
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  return error ? std::string() : self.parent_path().parent_path().parent_path().string();
}

// RunSimProgram splits the arguments at blanks, so no path passed here may contain one.
qev::sim::testing::TSimRun RunSim(const std::string& arguments) {
  const std::string binary = BuildFolder();
  return qev::sim::testing::RunSimProgram(
      binary + "/sim/reaper/qev-sim",
      "--plugin " + binary + "/extension/libreaper_qev.so --run-ms 10 " + arguments);
}

class QevSimProjectTest : public ::testing::Test {
protected:
  // A fatal failure here skips the test body, so an incomplete build is named directly instead of
  // showing up as a wrong exit code.
  void SetUp() override {
    const std::string binary = BuildFolder();
    ASSERT_FALSE(binary.empty()) << "the build folder cannot be found from this program";
    ASSERT_TRUE(fs::exists(binary + "/sim/reaper/qev-sim")) << "qev-sim is not built";
    ASSERT_TRUE(fs::exists(binary + "/extension/libreaper_qev.so")) << "the extension is not built";
  }
};

TEST_F(QevSimProjectTest, OpensTheSampleProject) {
  const std::string sample = SourceFolder() + "/examples/band-demo.RPP";
  const auto run = RunSim("--project " + sample);
  EXPECT_EQ(run.ExitCode, 0) << run.Output;
  // The count is tied to the sample: adding or removing a track there changes this line.
  EXPECT_NE(run.Output.find("project " + sample + ": 4 tracks\n"), std::string::npos) << run.Output;
}

TEST_F(QevSimProjectTest, RefusesABrokenProjectWithItsLine) {
  // The process id keeps test programs running at the same time off each other's file.
  const fs::path broken =
      fs::temp_directory_path() / ("qev-sim-broken-" + std::to_string(getpid()) + ".RPP");
  std::ofstream(broken) << "<REAPER_PROJECT 0.1\n  <TRACK\n    NAME x\n";
  const auto run = RunSim("--project " + broken.string());
  fs::remove(broken);
  EXPECT_EQ(run.ExitCode, 2);
  EXPECT_NE(run.Output.find("line 3: a block is not closed"), std::string::npos) << run.Output;
}

} // namespace
