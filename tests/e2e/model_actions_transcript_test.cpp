// What the object model asks of REAPER through the command system, heard and seen through
// qev-sim with the shipped library: reaper.chooseOption shows a pop-up menu of language texts and
// answers the item the user chose; reaper.unselectAllEnvelopePoints and reaper.unselectAll run
// REAPER's actions that clear the selections; selecting the track REAPER last touched runs
// REAPER's action 40913 after it; and the community client's callback code 3 runs a REAPER action.
#include "tests/e2e/transcript.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace qev {
namespace {

namespace fs = std::filesystem;

using testing::WriteFile;

// Two tracks with an item each, both items selected; the first track selected.
std::string TwoTracks(const fs::path& resources) {
  const fs::path project = resources / "two tracks.RPP";
  return testing::ProjectArgument(
      project, "<REAPER_PROJECT 0.1 \"7.0/qev-sim\" 1765500000\n  CURSOR 0\n"
               "  <TRACK\n    NAME Piano\n    SEL 1\n"
               "    <ITEM\n      POSITION 0\n      LENGTH 2\n      SEL 1\n    >\n  >\n"
               "  <TRACK\n    NAME Drums\n    SEL 0\n"
               "    <ITEM\n      POSITION 4\n      LENGTH 2\n      SEL 1\n    >\n  >\n>\n");
}

fs::path ModelActionsResources() {
  const fs::path resources = testing::TestResources("_app_please_wait=Please wait\n"
                                                    "_app_red=Red\n"
                                                    "_app_green=Green\n"
                                                    "_app_blue=Blue\n");
  testing::ClearExtensionFolder(resources);
  // F9, F10, F11: the three commands (over actions the simulated REAPER lists); Down: REAPER's
  // next track.
  WriteFile(resources / "reaper-kb.ini",
            "KEY 1 120 40001 0\nKEY 1 121 40172 0\nKEY 1 122 40173 0\nKEY 1 40 40285 0\n");
  const fs::path main = resources / "Qev" / "algorithms" / "actions" / "main";
  WriteFile(resources / "Qev" / "algorithms" / "version.qev", "1.0.0.0\n");
  WriteFile(main / "40001.qev",
            "$a\n___d = true;\n"
            "int chosen = reaper.chooseOption([\"red\", \"green\", \"blue\"]);\n"
            "say.text(\"chosen \" + IntToStr(chosen));\n");
  WriteFile(main / "40172.qev", "$a\n___d = true;\n"
                                "TProject p = reaper.activeProject;\n"
                                "say.text(IntToStr(p.countSelectedTracks) + \" tracks \" + "
                                "IntToStr(p.countSelectedItems) + \" items\");\n"
                                "reaper.unselectAllEnvelopePoints;\n"
                                "reaper.unselectAll;\n"
                                "say.text(IntToStr(p.countSelectedTracks) + \" tracks \" + "
                                "IntToStr(p.countSelectedItems) + \" items\");\n");
  WriteFile(main / "40173.qev", "$a\n___d = true;\n"
                                "TTrack t = touchedTrack;\n"
                                "t.selected = true;\n"
                                "say.text(\"selected \" + t.name);\n");
  return resources;
}

TEST(ModelActionsTranscript, TheModelsRequestsReachReaperThroughTheCommandSystem) {
  const fs::path resources = ModelActionsResources();
  // With nothing selected, REAPER's next track is the first one.
  const std::string steps = TwoTracks(resources) + " --popup-choice 2 --popup-choice 0"
                                                   " --keys \"pause:1000 F9 F9 F10 Down F11\"";
  const std::string expected = "speech: done\n"
                               "[1000 ms] paused 1000 ms\n"
                               "[1000 ms] key F9 in \"trackview\"\n"
                               "speech (interrupting): chosen 2\n"
                               "  REAPER ran action 40001 (taken by a hook)\n"
                               "  pop-up menu \"Red\", \"Green\", \"Blue\": chose \"Green\"\n"
                               "[1050 ms] key F9 in \"trackview\"\n"
                               "speech (interrupting): chosen 0\n"
                               "  REAPER ran action 40001 (taken by a hook)\n"
                               "  pop-up menu \"Red\", \"Green\", \"Blue\": dismissed\n"
                               "[1100 ms] key F10 in \"trackview\"\n"
                               "speech (interrupting): 1 tracks 2 items\n"
                               "speech: 0 tracks 0 items\n"
                               "  REAPER ran action 40331\n"
                               "  REAPER ran action 40769\n"
                               "  REAPER ran action 40172 (taken by a hook)\n"
                               "[1150 ms] key Down in \"trackview\"\n"
                               "  REAPER ran action 40285\n"
                               "[1200 ms] key F11 in \"trackview\"\n"
                               "speech (interrupting): selected Piano\n"
                               "  REAPER ran action 40913\n"
                               "  REAPER ran action 40173 (taken by a hook)\n";
  EXPECT_EQ(testing::Transcript(QEV_EXTENSION_LIBRARY, steps, resources), expected);
}

TEST(ModelActionsTranscript, TheClientsCallbackCode3RunsAReaperAction) {
  const fs::path resources = ModelActionsResources();
  const std::string steps = TwoTracks(resources) +
                            " --client --wait 1000 --client-callback 3=40042"
                            " --client-callback 3=_NO_SUCH_COMMAND --client-callback 7=hello";
  // Any other code shows its text in REAPER's message box and answers false.
  const std::string expected = "speech: done\n"
                               "[1000 ms] waited 1000 ms\n"
                               "[1000 ms] the client calls back 3 \"40042\"\n"
                               "  the callback answered true\n"
                               "  REAPER ran action 40042\n"
                               "[1000 ms] the client calls back 3 \"_NO_SUCH_COMMAND\"\n"
                               "  the callback answered false\n"
                               "[1000 ms] the client calls back 7 \"hello\"\n"
                               "  the callback answered false\n";
  EXPECT_EQ(testing::Transcript(QEV_EXTENSION_LIBRARY, steps, resources), expected);
}

} // namespace
} // namespace qev
