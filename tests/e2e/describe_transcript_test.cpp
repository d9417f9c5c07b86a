// The sentences of tracks and markers as the user hears them: the extension loaded as REAPER
// loads it, a project opened, and each sentence the screen-reader library is given, with the
// default profile's parts.
#include "tests/e2e/transcript.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace qev {
namespace {

namespace fs = std::filesystem;

fs::path DescribeResources() {
  return testing::TestResources(
      "_app_muted=muted\n_app_soloed=soloed\n_app_armed=armed\n"
      "_app_phase=phase inverted\n_app_of_items=%d [item|items|items]\n_app_marker=marker\n"
      "_app_noname=no name\n_app_select_track_first=select a track first\n"
      "_app_velocity=velocity\n_app_channel=channel\n");
}

std::string DescribeProject() {
  fs::create_directories(QEV_E2E_PROJECTS);
  const fs::path path = fs::path(QEV_E2E_PROJECTS) / "describe.RPP";
  std::ofstream(path, std::ios::binary)
      << "<REAPER_PROJECT 0.1 \"7.0/test\" 0\n  TEMPO 120 4 4\n"
         "  MARKER 1 2 Chorus 0 0\n  MARKER 2 4 \"  \" 0 0\n"
         "  <TRACK\n    NAME Bass\n    MUTESOLO 1 0 0\n    IPHASE 1\n"
         "    <ITEM\n      POSITION 0\n    >\n    <ITEM\n      POSITION 1\n    >\n  >\n"
         "  <TRACK\n    NAME Drums\n    MUTESOLO 1 1 0\n    REC 1 0 1 0 0 0 0 0\n  >\n"
         "  <TRACK\n    NAME \"\"\n  >\n>\n";
  return path.string();
}

TEST(DescribeTranscript, TracksAndMarkersAreSpokenAsTheProfileAsks) {
  EXPECT_EQ(testing::Transcript(QEV_PROBE_LIBRARY,
                                "--project " + DescribeProject() +
                                    " --call qevtest_say_track=0 --call qevtest_say_track=1"
                                    " --call qevtest_say_marker=0 --call qevtest_say_marker=1",
                                DescribeResources()),
            "[0 ms] qevtest_say_track(\"0\")\n"
            "speech: muted 1  Bass 2 items\n"
            "[0 ms] qevtest_say_track(\"1\")\n"
            "speech: soloed armed 2  Drums\n"
            "[0 ms] qevtest_say_marker(\"0\")\n"
            "speech: 1 Chorus\n"
            "[0 ms] qevtest_say_marker(\"1\")\n"
            "speech: 2 no name\n");
}

// Three eighth notes, the first two on channel 3 and the last on channel 1: the default profile
// speaks velocity and channel.
std::string MidiProject() {
  const fs::path path = fs::path(QEV_E2E_PROJECTS) / "describe-midi.RPP";
  std::ofstream(path, std::ios::binary)
      << "<REAPER_PROJECT 0.1 \"7.0/test\" 0\n  TEMPO 120 4 4\n  <TRACK\n"
         "    <ITEM\n      POSITION 0\n      LENGTH 8\n"
         "      <SOURCE MIDI\n        HASDATA 1 960 QN\n"
         "        E 0 92 3c 64\n        E 480 82 3c 00\n        E 0 92 3e 5a\n"
         "        E 480 82 3e 00\n        E 0 90 40 50\n        E 480 80 40 00\n"
         "        E 1920 b0 7b 00\n      >\n    >\n  >\n>\n";
  return path.string();
}

// The note names are settings of the MIDI editor state, which the start timer's first tick
// registers: the calls come after it.
TEST(DescribeTranscript, ANotesChannelIsSpokenOnlyWhenItChanges) {
  EXPECT_EQ(testing::Transcript(QEV_PROBE_LIBRARY,
                                "--project " + MidiProject() +
                                    " --wait 5 --call qevtest_say_note=0"
                                    " --call qevtest_say_note=1 --call qevtest_say_note=2",
                                DescribeResources()),
            "[5 ms] waited 5 ms\n"
            "[5 ms] qevtest_say_note(\"0\")\n"
            "speech: octave1 note c 1/8 100 velocity 3 channel\n"
            "[5 ms] qevtest_say_note(\"1\")\n"
            "speech: octave1 note d 1/8 90 velocity\n"
            "[5 ms] qevtest_say_note(\"2\")\n"
            "speech: octave1 note e 1/8 80 velocity 1 channel\n");
}

} // namespace
} // namespace qev
