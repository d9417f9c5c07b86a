// The algorithms in the simulated REAPER: keys pressed before the first compile is in force are
// answered "please wait"; the first tick of the start timer compiles the algorithms folder (no
// compiled program is installed yet, so developer mode is on) on the compile thread and swaps it
// in; then keys run the procedures of the tree and speak. A restart outside developer mode loads
// the installed qev.algorithms and reads no source: a source changed since then changes nothing.
#include "tests/e2e/transcript.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace qev {
namespace {

namespace fs = std::filesystem;

using testing::WriteFile;

// Three tracks, the first selected, the edit cursor at 12.5 s.
std::string AlgorithmsProject(const fs::path& resources) {
  const fs::path project = resources / "three tracks.RPP";
  std::string text = "<REAPER_PROJECT 0.1 \"7.0/qev-sim\" 1765500000\n  CURSOR 12.5\n";
  const char* names[] = {"Vocals", "Guitar", "Bass"};
  for (int i = 0; i < 3; ++i) {
    text += std::string("  <TRACK\n    NAME \"") + names[i] + "\"\n    SEL " +
            (i == 0 ? "1" : "0") + "\n  >\n";
  }
  return testing::ProjectArgument(project, text + ">\n");
}

fs::path AlgorithmsResources() {
  const fs::path resources = testing::TestResources("_app_please_wait=Please wait\n");
  // What an earlier run of this test compiled and stored goes: each run starts uncompiled.
  testing::ClearExtensionFolder(resources);
  // Down and Up: next and previous track; Home: go to the start of the project.
  WriteFile(resources / "reaper-kb.ini", "KEY 1 40 40285 0\nKEY 1 38 40286 0\nKEY 1 36 40042 0\n");
  const fs::path algorithms = resources / "Qev" / "algorithms";
  WriteFile(algorithms / "version.qev", "1.0.0.0\n");
  // One action script that two commands run, and a command script of its own.
  WriteFile(
      algorithms / "actions" / "#def" / "announce.qev",
      "TTrack track = reaper.activeProject.activeTrack;\nsay.text(\"track \" + track.name);\n");
  WriteFile(algorithms / "actions" / "main" / "announce.def", "40285+40286\n");
  WriteFile(algorithms / "actions" / "main" / "40042.qev",
            "$a\n___d = true;\nsay.text(\"home\");\n");
  return resources;
}

TEST(AlgorithmsTranscript, PleaseWaitThenTheCompileThenKeysRunTheProcedures) {
  const fs::path resources = AlgorithmsResources();
  // The first key is held long enough for the compile to end while it is down, also where the
  // compile takes real time (under Wine: tests/windows/algorithms_transcript.txt is this
  // transcript).
  const std::string steps = AlgorithmsProject(resources) + " --keys \"Down:450 Down Up Home\"";
  const std::string expected = "[0 ms] key Down:450 in \"trackview\"\n"
                               "beep\n"
                               "speech (interrupting): Please wait\n"
                               "speech: done\n"
                               "  REAPER ran action 40285 (taken by a hook)\n"
                               "[450 ms] key Down in \"trackview\"\n"
                               "speech (interrupting): track Guitar\n"
                               "  REAPER ran action 40285\n"
                               "  REAPER ran action 40285 (taken by a hook)\n"
                               "[500 ms] key Up in \"trackview\"\n"
                               "speech (interrupting): track Vocals\n"
                               "  REAPER ran action 40286\n"
                               "  REAPER ran action 40286 (taken by a hook)\n"
                               "[550 ms] key Home in \"trackview\"\n"
                               "speech (interrupting): home\n"
                               "  REAPER ran action 40042 (taken by a hook)\n";
  EXPECT_EQ(testing::Transcript(QEV_EXTENSION_LIBRARY, steps, resources), expected);
  EXPECT_TRUE(fs::exists(resources / "Qev" / "qev.algorithms"));

  // Outside developer mode the installed program is loaded; the changed source is not read, and
  // the end of the compile is not announced.
  WriteFile(resources / "Qev" / "algorithms" / "actions" / "main" / "40042.qev",
            "$a\n___d = true;\nsay.text(\"changed\");\n");
  std::string installed = expected;
  installed.erase(installed.find("speech: done\n"), std::string("speech: done\n").size());
  EXPECT_EQ(testing::Transcript(QEV_EXTENSION_LIBRARY, steps, resources), installed);
}

} // namespace
} // namespace qev
