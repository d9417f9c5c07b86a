// Alt+Down in one of REAPER's combo boxes: the extension's keyboard hook opens the spoken combo-box
// dialog, the items are heard as the user moves through them, Enter chooses one (which the combo
// box then holds), and an empty combo box opens nothing.
#include "tests/e2e/transcript.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace qev {
namespace {

TEST(ComboBoxTranscript, AltDownOpensTheItemsDownAndEnterChooseTheNextAndAnEmptyOneOpensNothing) {
  const std::filesystem::path resources = testing::TestResources("_app_expanded=expanded\n"
                                                                 "_app_selected=selected\n"
                                                                 "_app_collapsed=collapsed\n"
                                                                 "_app_button=button\n"
                                                                 "_app_n_of_n=%d of %d\n");
  testing::ClearExtensionFolder(resources);
  // REAPER's dialog holds Small, Medium and Large, Medium chosen. The second opening shows the
  // choice held; Escape leaves it.
  const std::string steps = "--focus combobox --keys \"pause:1000 Alt+Down Down Enter Alt+Down "
                            "Escape\" --focus \"empty combobox\" --keys \"Alt+Down\"";
  EXPECT_EQ(testing::Transcript(QEV_EXTENSION_LIBRARY, steps, resources),
            "[0 ms] focus \"combobox\"\n"
            "[1000 ms] paused 1000 ms\n"
            "[1000 ms] key Alt+Down in \"combobox\"\n"
            "speech (interrupting): expanded\n"
            "speech: Medium button 2 of 3\n"
            "[1050 ms] key Down in \"combobox\"\n"
            "speech (interrupting): Large button\n"
            "[1100 ms] key Enter in \"combobox\"\n"
            "speech (interrupting): selected\n"
            "speech: collapsed\n"
            "[1150 ms] key Alt+Down in \"combobox\"\n"
            "speech (interrupting): expanded\n"
            "speech: Large button 3 of 3\n"
            "[1200 ms] key Escape in \"combobox\"\n"
            "speech (interrupting): collapsed\n"
            "[1250 ms] focus \"empty combobox\"\n"
            "[1250 ms] key Alt+Down in \"empty combobox\"\n");
}

} // namespace
} // namespace qev
