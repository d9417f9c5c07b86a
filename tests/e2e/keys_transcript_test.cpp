// Keys pressed in the simulated REAPER with the extension loaded: the keyboard hook sees them,
// REAPER runs what reaper-kb.ini binds them to through the extension's command hooks, and before
// any algorithms are in force every bound key is answered with a beep and "please wait".
#include "tests/e2e/transcript.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace qev {
namespace {

namespace fs = std::filesystem;

fs::path KeysResources() {
  const fs::path resources = testing::TestResources("_app_please_wait=Please wait\n");
  // F5 and F6: next and previous track; Ctrl+Home: go to the start of the project.
  std::ofstream(resources / "reaper-kb.ini", std::ios::binary)
      << "KEY 1 116 40285 0\nKEY 1 117 40286 0\nKEY 9 36 40042 0\nACT 0 0 \"x\" \"y\" 1\n";
  return resources;
}

TEST(KeysTranscript, BeforeAnyAlgorithmsEveryBoundKeySpeaksPleaseWait) {
  EXPECT_EQ(testing::Transcript(QEV_EXTENSION_LIBRARY, "--keys \"F5 F6:600 pause:200 Ctrl+Home A\"",
                                KeysResources()),
            "[0 ms] key F5 in \"trackview\"\n"
            "beep\n"
            "speech (interrupting): Please wait\n"
            "  REAPER ran action 40285 (taken by a hook)\n"
            "[50 ms] key F6:600 in \"trackview\"\n"
            "beep\n"
            "speech (interrupting): Please wait\n"
            "beep\n"
            "speech (interrupting): Please wait\n"
            "beep\n"
            "speech (interrupting): Please wait\n"
            "beep\n"
            "speech (interrupting): Please wait\n"
            "beep\n"
            "speech (interrupting): Please wait\n"
            "  key F6:600 repeated 4 times\n"
            "  REAPER ran action 40286 (taken by a hook)\n"
            "  REAPER ran action 40286 (taken by a hook)\n"
            "  REAPER ran action 40286 (taken by a hook)\n"
            "  REAPER ran action 40286 (taken by a hook)\n"
            "  REAPER ran action 40286 (taken by a hook)\n"
            "[850 ms] paused 200 ms\n"
            "[850 ms] key Ctrl+Home in \"trackview\"\n"
            "beep\n"
            "speech (interrupting): Please wait\n"
            "  REAPER ran action 40042 (taken by a hook)\n"
            "[900 ms] key A in \"trackview\"\n");
}

} // namespace
} // namespace qev
