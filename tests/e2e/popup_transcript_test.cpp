// An algorithms' dialog with a slider, a check box and a pop-up menu, driven by keys through
// qev-sim: the menu key opens the pop-up, Enter runs its entry's handler (a routine bound by
// name), and a handler the program misspelt added nothing and was reported, not fatal.
#include "tests/e2e/transcript.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace qev {
namespace {

namespace fs = std::filesystem;

using testing::WriteFile;

fs::path PopupResources() {
  const fs::path resources = testing::TestResources("_app_please_wait=Please wait\n"
                                                    "_app_n_of_n=%d of %d\n"
                                                    "_app_checkbox=check box\n"
                                                    "_app_slider=slider\n"
                                                    "_app_on=on\n"
                                                    "_app_off=off\n"
                                                    "_app_loud=Loud\n"
                                                    "_app_level=Level\n"
                                                    "_app_export=Export\n");
  testing::ClearExtensionFolder(resources);
  WriteFile(resources / "reaper-kb.ini", "KEY 1 120 40042 0\n");
  const fs::path algorithms = resources / "Qev" / "algorithms";
  WriteFile(algorithms / "version.qev", "1.0.0.0\n");
  WriteFile(algorithms / "actions" / "main" / "40042.qev",
            "$a\n"
            "___d = true;\n"
            "TDialog d = new TDialog(\"popup\", \"\");\n"
            "d.Caption = \"Mixer\";\n"
            "d.addCheckbox(\"loud\", false);\n"
            "d.addSlider(\"level\", 5, \"\", 0, 10, 1);\n"
            "d.popupMenu.addCommand(\"export\", \"exported\");\n"
            "d.popupMenu.addCommand(\"misspelt\", \"exportd\");\n"
            "d.Show();\n");
  WriteFile(algorithms / "actions" / "main" / "dialogs.inc", "#include \"popup\"\n");
  WriteFile(algorithms / "modules" / "qev" / "popup.qev",
            "void exported(TMenuCommand sender) {\n"
            "  say.text(\"exported from \" + sender.Owner.Caption);\n"
            "}\n");
  return resources;
}

TEST(PopupTranscript, TheMenuKeyOpensTheDialogsPopupMenuWhoseEntryRunsItsRoutine) {
  const fs::path resources = PopupResources();
  const std::string steps =
      "--keys \"pause:1000 F9 Space Tab Up pause:150 0x5D Enter pause:200 Escape\"";
  // The slider's muffled value is heard after the pause; the menu lists only the entry whose
  // handler exists, and the script that added them went on to show the dialog.
  const std::string expected = "speech: done\n"
                               "[1000 ms] paused 1000 ms\n"
                               "[1000 ms] key F9 in \"trackview\"\n"
                               "speech (interrupting): Mixer\n"
                               "speech: Loud check box: off 1 of 2\n"
                               "  REAPER ran action 40042 (taken by a hook)\n"
                               "[1050 ms] key Space in \"trackview\"\n"
                               "speech (interrupting): on\n"
                               "[1100 ms] key Tab in \"trackview\"\n"
                               "speech (interrupting): Level slider: 5\n"
                               "[1150 ms] key Up in \"trackview\"\n"
                               "speech (interrupting): 6\n"
                               "[1350 ms] paused 150 ms\n"
                               "[1350 ms] key 0x5D in \"trackview\"\n"
                               "speech silenced\n"
                               "speech (interrupting): popup menu\n"
                               "speech: Export button 1 of 1\n"
                               "[1400 ms] key Enter in \"trackview\"\n"
                               "speech (interrupting): exported from Mixer\n"
                               "[1650 ms] paused 200 ms\n"
                               "[1650 ms] key Escape in \"trackview\"\n"
                               "speech (interrupting): dialog closed Mixer\n";
  EXPECT_EQ(testing::Transcript(QEV_EXTENSION_LIBRARY, steps, resources), expected);
}

} // namespace
} // namespace qev
