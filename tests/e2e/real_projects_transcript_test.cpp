// The extension as it ships (its English texts included) on projects as other people's REAPER
// writes them: positions with fourteen decimals that no short text gives back, and positions
// spoken in measures and beats, samples, frames and clock time, with the counts of a track's
// sends, receives and envelopes, each with its number.
#include "tests/e2e/transcript.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace qev {
namespace {

namespace fs = std::filesystem;

using testing::WriteFile;

using testing::SourceFolder;

// The test's resources with the extension's own English texts.
fs::path ShippedResources() {
  const fs::path resources = testing::TestResources();
  fs::copy_file(SourceFolder() / "extension" / "resources" / "languages" / "en.lng",
                resources / "Qev" / "languages" / "en.lng", fs::copy_options::overwrite_existing);
  return resources;
}

// Four items a measure and a quarter apart at 93 beats a minute, as REAPER writes them.
std::string FractionalItems(const fs::path& resources) {
  const fs::path project = resources / "ninety-three.RPP";
  std::string text = "<REAPER_PROJECT 0.1 \"7.0/other\" 1765500000\n  TEMPO 93 4 4\n  CURSOR 0\n"
                     "  <TRACK\n    NAME Piano\n    SEL 1\n";
  const char* items[][3] = {{"6.45161290322581", "5.16129032258065", "Verse one"},
                            {"12.9032258064516", "5.16129032258065", "Verse two"},
                            {"19.3548387096774", "5.16129032258065", "Chorus"},
                            {"25.8064516129032", "2.58064516129032", "Ending"}};
  for (const auto& item : items) {
    text += std::string("    <ITEM\n      POSITION ") + item[0] + "\n      LENGTH " + item[1] +
            "\n      LOOP 0\n      NAME \"" + item[2] + "\"\n      <SOURCE WAVE\n" +
            "        FILE \"take.wav\"\n      >\n    >\n";
  }
  return testing::ProjectArgument(project, text + "  >\n>\n");
}

// The sample pack's Right and Left: from the edit cursor to the next or previous item of the
// track, which the cursor then goes to. Each item is heard once on the way there and once on the
// way back.
TEST(RealProjectsTranscript, RightAndLeftWalkItemsAtFractionalPositionsOneByOne) {
  const fs::path resources = ShippedResources();
  const std::string steps = "--pack \"" + (SourceFolder() / "examples" / "pack").string() + "\" " +
                            FractionalItems(resources) +
                            " --keys \"pause:1000 Down Right Right Right Right Left Left Left\"";
  const std::string expected = "beep\n"
                               "speech: done\n"
                               "[1000 ms] paused 1000 ms\n"
                               "[1000 ms] key Down in \"trackview\"\n"
                               "speech (interrupting): 1  Piano 4 items\n"
                               "  REAPER ran action 40285\n"
                               "  REAPER ran action 40285 (taken by a hook)\n"
                               "[1050 ms] key Right in \"trackview\"\n"
                               "speech (interrupting): 1 Verse one 1 take\n"
                               "  REAPER ran action 40417 (taken by a hook)\n"
                               "[1100 ms] key Right in \"trackview\"\n"
                               "speech (interrupting): 2 Verse two 1 take\n"
                               "  REAPER ran action 40417 (taken by a hook)\n"
                               "[1150 ms] key Right in \"trackview\"\n"
                               "speech (interrupting): 3 Chorus 1 take\n"
                               "  REAPER ran action 40417 (taken by a hook)\n"
                               "[1200 ms] key Right in \"trackview\"\n"
                               "speech (interrupting): 4 Ending 1 take\n"
                               "  REAPER ran action 40417 (taken by a hook)\n"
                               "[1250 ms] key Left in \"trackview\"\n"
                               "speech (interrupting): 3 Chorus 1 take\n"
                               "  REAPER ran action 40416 (taken by a hook)\n"
                               "[1300 ms] key Left in \"trackview\"\n"
                               "speech (interrupting): 2 Verse two 1 take\n"
                               "  REAPER ran action 40416 (taken by a hook)\n"
                               "[1350 ms] key Left in \"trackview\"\n"
                               "speech (interrupting): 1 Verse one 1 take\n"
                               "  REAPER ran action 40416 (taken by a hook)\n";
  EXPECT_EQ(testing::Transcript(QEV_EXTENSION_LIBRARY, steps, resources), expected);
}

// A bass with two envelopes sending to a bus, 48000 samples and 25 frames a second.
std::string BassAndBus(const fs::path& resources) {
  const fs::path project = resources / "bass and bus.RPP";
  return testing::ProjectArgument(
      project, "<REAPER_PROJECT 0.1 \"7.0/other\" 1765500000\n  TEMPO 93 4 4\n"
               "  TIMEMODE 1 5 -1 25 0 0 -1\n  SAMPLERATE 48000 0 0\n"
               "  CURSOR 6.45161290322581\n"
               "  <TRACK\n    NAME Bass\n    SEL 1\n"
               "    <VOLENV2\n      ACT 1 -1\n      VIS 1 1 1\n      PT 0 1 0\n    >\n"
               "    <PANENV2\n      ACT 1 -1\n      VIS 1 1 1\n      PT 0 0 0\n    >\n"
               "    <ITEM\n      POSITION 6.45161290322581\n      LENGTH 2.58064516129032\n"
               "      LOOP 0\n    >\n  >\n"
               "  <TRACK\n    NAME Bus\n    AUXRECV 0 0 1 0 0 0 0 0 0 -1:U 0 -1 ''\n  >\n>\n");
}

TEST(RealProjectsTranscript, PositionsLengthsAndCountsAreSpokenWithTheirNumbers) {
  const fs::path resources = ShippedResources();
  testing::ClearExtensionFolder(resources);
  WriteFile(resources / "reaper-kb.ini", "KEY 1 120 40172 0\nKEY 1 121 40173 0\n");
  const fs::path main = resources / "Qev" / "algorithms" / "actions" / "main";
  WriteFile(resources / "Qev" / "algorithms" / "version.qev", "1.0.0.0\n");
  WriteFile(main / "40172.qev", "$a\n___d = true;\n"
                                "double at = reaper.activeProject.Position;\n"
                                "say.position(at, tuMBP, true);\n"
                                "say.position(at, tuSamples, true);\n"
                                "say.position(at, tuFrames, true);\n"
                                "say.position(at, tuHMSF, true);\n"
                                "say.length(3.54838709677419, 0, tuMBP, true);\n");
  WriteFile(main / "40173.qev", "$a\n___d = true;\n"
                                "TProject p = reaper.activeProject;\n"
                                "say.track(p.tracks[0]);\n"
                                "say.track(p.tracks[1]);\n");
  const std::string steps = BassAndBus(resources) + " --keys \"pause:1000 F9 F10\"";
  // 6.45 s is ten beats in: measure 3, beat 3; 309677 samples; frame 161 at 25 a second.
  const std::string expected = "speech: done\n"
                               "[1000 ms] paused 1000 ms\n"
                               "[1000 ms] key F9 in \"trackview\"\n"
                               "speech (interrupting): measure 3 beat 3\n"
                               "speech: 309677 samples\n"
                               "speech: frame 161\n"
                               "speech: 6 sec. frame 11.\n"
                               "speech: measure 1 beat 1 50 percent\n"
                               "  REAPER ran action 40172 (taken by a hook)\n"
                               "[1050 ms] key F10 in \"trackview\"\n"
                               "speech (interrupting): 1  Bass 1 item  1 send 2 envelopes\n"
                               "speech: 2  Bus 1 receive\n"
                               "  REAPER ran action 40173 (taken by a hook)\n";
  EXPECT_EQ(testing::Transcript(QEV_EXTENSION_LIBRARY, steps, resources), expected);
}

} // namespace
} // namespace qev
