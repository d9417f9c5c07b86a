// A virtual dialog that the algorithms build (the Windows build gives the same transcript under
// Wine: tests/windows/dialogs_transcript.txt, whose keys, tree and texts these are): a key bound to
// an algorithm opens it, the user moves through its controls and changes them, hearing each, and
// cancels it; the dialog's close handler (a routine of the algorithms, bound by name) speaks, and
// keys reach REAPER again afterwards.
#include "tests/e2e/transcript.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace qev {
namespace {

namespace fs = std::filesystem;

using testing::WriteFile;

std::string DialogsProject(const fs::path& resources) {
  const fs::path project = resources / "two tracks.RPP";
  return testing::ProjectArgument(project,
                                  "<REAPER_PROJECT 0.1 \"7.0/qev-sim\" 1765500000\n  CURSOR 2\n"
                                  "  <TRACK\n    NAME \"Vocals\"\n    SEL 1\n  >\n"
                                  "  <TRACK\n    NAME \"Guitar\"\n    SEL 0\n  >\n>\n");
}

fs::path DialogsResources() {
  const fs::path resources = testing::TestResources("_app_please_wait=Please wait\n"
                                                    "_app_n_of_n=%d of %d\n"
                                                    "_app_button=button\n"
                                                    "_app_checkbox=check box\n"
                                                    "_app_slider=slider\n"
                                                    "_app_on=on\n"
                                                    "_app_off=off\n"
                                                    "_app_first=First\n"
                                                    "_app_loud=Loud\n"
                                                    "_app_level=Level\n");
  testing::ClearExtensionFolder(resources);
  // F9 runs the algorithm that opens the dialog; Down goes to the next track.
  WriteFile(resources / "reaper-kb.ini", "KEY 1 120 40042 0\nKEY 1 40 40285 0\n");
  const fs::path algorithms = resources / "Qev" / "algorithms";
  WriteFile(algorithms / "version.qev", "1.0.0.0\n");
  WriteFile(algorithms / "actions" / "main" / "40042.qev",
            "$a\n"
            "___d = true;\n"
            "TDialog d = new TDialog(\"demo\", \"\");\n"
            "d.Caption = \"Demo\";\n"
            "d.onClose = \"demoClosed\";\n"
            "d.addButton(\"first\");\n"
            "d.addCheckbox(\"loud\", false);\n"
            "d.addSlider(\"level\", 5, \"levelChanged\", 0, 10, 1);\n"
            "d.Show();\n");
  WriteFile(algorithms / "actions" / "main" / "dialogs.inc", "#include \"demo\"\n");
  WriteFile(algorithms / "modules" / "qev" / "demo.qev",
            "void demoClosed(TDialog sender) {\n"
            "  say.text(\"closed \" + sender.Caption + \", \" + reaper.activeDialog.Name);\n"
            "}\n"
            "void levelChanged(TSlider sender) {\n"
            "  say.text(\"level now \" + sender.valueStr);\n"
            "}\n");
  return resources;
}

TEST(DialogsTranscript, AKeyOpensAnAlgorithmsDialogThatIsMovedInHeardAndCancelled) {
  const fs::path resources = DialogsResources();
  const std::string steps = DialogsProject(resources) +
                            " --keys \"pause:1000 F9 Tab Space Right Up pause:150 Escape Down\"";
  // The first second is the compile's (virtual here, real under Wine). The slider muffles speech
  // while it changes: its change handler's text and its value are heard as one utterance.
  // The compile ends within the pause; in developer mode it says so.
  const std::string expected = "speech: done\n"
                               "[1000 ms] paused 1000 ms\n"
                               "[1000 ms] key F9 in \"trackview\"\n"
                               "speech (interrupting): Demo\n"
                               "speech: First button 1 of 3\n"
                               "  REAPER ran action 40042 (taken by a hook)\n"
                               "[1050 ms] key Tab in \"trackview\"\n"
                               "speech (interrupting): Loud check box: off\n"
                               "[1100 ms] key Space in \"trackview\"\n"
                               "speech (interrupting): on\n"
                               "[1150 ms] key Right in \"trackview\"\n"
                               "speech (interrupting): Level slider: 5\n"
                               "[1200 ms] key Up in \"trackview\"\n"
                               "speech (interrupting): level now 6 6\n"
                               "[1400 ms] paused 150 ms\n"
                               "[1400 ms] key Escape in \"trackview\"\n"
                               "speech (interrupting): closed Demo, demo\n"
                               "[1450 ms] key Down in \"trackview\"\n"
                               "  REAPER ran action 40285\n";
  EXPECT_EQ(testing::Transcript(QEV_EXTENSION_LIBRARY, steps, resources), expected);
}

} // namespace
} // namespace qev
