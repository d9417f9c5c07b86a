// The community client opened from REAPER: qev-sim loads the real extension, a key runs the
// extension's command that asks the bridge to start the real client library from REAPER's
// program folder, and the client's window lives inside REAPER's UI thread until the user closes
// it.
#include "tests/common/temp_folder.h"
#include "tests/e2e/transcript.h"
#include "tests/sim/qev_sim_run.h"

#include <regex>

namespace qev {
namespace {

namespace fs = std::filesystem;
using testing::WriteFile;

using testing::FindFrom;
using testing::ProgramFolder;

// F5 opens the client; while its window is in front, F6 switches the extension off and on again
// (each spoken), F5 asks for the client again, and the user closes the window (its caption: the
// client's name and the user's status, offline here). The nested start returns at once and leaves
// the client's window in front; the first returns once the window has closed and shows REAPER's
// window, once; the unload leaves no thread behind.
TEST(ClientStart, TheClientsWindowRunsInsideReaperAndClosingItEndsTheStart) {
  const fs::path resources = testing::TestResources("_app_on=on\n_app_off=off\n");
  testing::ClearExtensionFolder(resources);
  WriteFile(resources / "Qev" / "algorithms" / "version.qev", "1.0.0.0\n");
  WriteFile(resources / "reaper-kb.ini",
            "KEY 1 116 _QEV_COMMUNITY_CLIENT 0\nKEY 1 117 _QEV_QEV_ENABLED 0\n");
  setenv("SPEECHD_ADDRESS", "unix_socket:/nonexistent/qev-e2e.sock", 1);
  const auto run = sim::testing::RunSimProgram(
      QEV_SIM_PROGRAM,
      std::string("--plugin ") + QEV_EXTENSION_LIBRARY + " --resource-path " + resources.string() +
          " --exe-path " + ProgramFolder(resources).string() +
          " --run-ms 500 --press-after 300:0x75 --press-after 350:0x75 --press-after 400:0x74"
          " --close-after 600 --wait 100 --keys F5 --wait 1000");
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  const std::string& out = run.Output;
  std::size_t at = 0;
  for (const char* expected : {
           "key F5 in \"trackview\"\n",
           "  key 0x75 pressed in \"qevAr offline\"\nspeech (interrupting): off qev enabled\n",
           "  key 0x75 pressed in \"qevAr offline\"\nspeech (interrupting): on qev enabled\n",
           "  key 0x74 pressed in \"qevAr offline\"\n",
           "  the window in front \"qevAr offline\" closed\n",
           "  REAPER's main window shown\nspeech (interrupting): done\n",
           "ReaperPluginEntry(instance, null) = 1: unloaded\n",
       }) {
    ASSERT_NE(FindFrom(out, expected, at), std::string::npos) << expected << "\nin:\n" << out;
  }
  EXPECT_EQ(out.find("REAPER's main window shown\n  REAPER's", out.find("the window in front")),
            std::string::npos)
      << out;
  std::smatch threads;
  ASSERT_TRUE(std::regex_search(
      out, threads, std::regex("threads: (\\d+) before loading, (\\d+) after unloading")))
      << out;
  EXPECT_EQ(threads[1].str(), threads[2].str()) << out;
  const std::string log = common::testing::ReadWholeFile(resources / "Qev" / "logs" / "qev.log");
  EXPECT_EQ(log.find("still running"), std::string::npos) << log;
  EXPECT_EQ(log.find("not initialized"), std::string::npos) << log;
}

} // namespace
} // namespace qev
