// Transcripts of the extension loaded as REAPER loads it, reached through a few published test
// functions: positions and lengths spoken in the project's own time mode, a REAPER shortcut
// pressed while a script sleeps, and the class of the focused window, which is not its title.
#include "tests/e2e/transcript.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace qev {
namespace {

namespace fs = std::filesystem;

// REAPER's resource folder for these runs, with the English texts of spoken positions.
fs::path ProbeResources() {
  return testing::TestResources(
      "_app_pos_measures=measure ~d\n_app_pos_beats=beat ~d\n"
      "_app_pos_percents=~s percent\n_app_pos_ticks=~d ticks\n_app_pos_minutes=~d min\n"
      "_app_pos_seconds=~d sec\n_app_pos_mlseconds=~d ms\n_app_pos_samples=~d samples\n"
      "_app_selected=selected\n_app_nothing_selected=nothing selected\n");
}

// A project at 120 quarter notes a minute in 4/4 (a beat is half a second) and 48000 samples a
// second, in the given time mode and measure offset; REAPER's default time mode when none.
std::string ProjectFile(const std::string& name, const std::string& timeLines) {
  fs::create_directories(QEV_E2E_PROJECTS);
  const fs::path path = fs::path(QEV_E2E_PROJECTS) / (name + ".RPP");
  std::ofstream(path, std::ios::binary) << "<REAPER_PROJECT 0.1 \"7.0/test\" 0\n  TEMPO 120 4 4\n"
                                        << timeLines << "  SAMPLERATE 48000 0 0\n  CURSOR 0\n>\n";
  return path.string();
}

std::string Spoken(const std::string& project) {
  return testing::Transcript(
      QEV_PROBE_LIBRARY,
      "--project " + project + " --call qevtest_say_position=62.75 --call qevtest_say_length=2.25",
      ProbeResources());
}

TEST(ProbeTranscript, PositionsAndLengthsAreSpokenInTheProjectsTimeMode) {
  EXPECT_EQ(Spoken(ProjectFile("measures", "  TIMEMODE 2 5 -1 30 0 0 -1\n  PROJOFFS 0 4 0\n")),
            "[0 ms] qevtest_say_position(\"62.75\")\n"
            "speech: measure 36 beat 2 50 percent\n"
            "[0 ms] qevtest_say_length(\"2.25\")\n"
            "speech: measure 1 50 percent\n");
  EXPECT_EQ(Spoken(ProjectFile("samples", "  TIMEMODE 4 5 -1 30 0 0 -1\n")),
            "[0 ms] qevtest_say_position(\"62.75\")\n"
            "speech: 3012000 samples\n"
            "[0 ms] qevtest_say_length(\"2.25\")\n"
            "speech: 108000 samples\n");
  EXPECT_EQ(Spoken(ProjectFile("default", "")), "[0 ms] qevtest_say_position(\"62.75\")\n"
                                                "speech: 1 min. 2 sec. 750 ms.\n"
                                                "[0 ms] qevtest_say_length(\"2.25\")\n"
                                                "speech: 2 sec. 250 ms.\n");
}

TEST(ProbeTranscript, AReaperShortcutPressedDuringAScriptsSleepRunsItsAction) {
  // Space is REAPER's play shortcut; its command ends the sleep through the extension's hook,
  // which takes it with "please wait" while no algorithms are in force. Every key-down makes
  // the next text interrupt.
  EXPECT_EQ(testing::Transcript(QEV_PROBE_LIBRARY,
                                "--press-after 120:0x20 --call qevtest_sleep=5000",
                                ProbeResources()),
            "[0 ms] qevtest_sleep(\"5000\")\n"
            "beep\n"
            "  key 0x20 pressed in \"trackview\"\n"
            "speech (interrupting): please wait\n"
            "speech: slept 120 ms\n"
            "  REAPER ran action 40044 (taken by a hook)\n");
  // A key that is no shortcut leaves the sleep to its end.
  EXPECT_EQ(testing::Transcript(QEV_PROBE_LIBRARY,
                                "--press-after 120:0x41 --call qevtest_sleep=300",
                                ProbeResources()),
            "[0 ms] qevtest_sleep(\"300\")\n"
            "  key 0x41 pressed in \"trackview\"\n"
            "speech (interrupting): slept 300 ms\n");
}

TEST(ProbeTranscript, TheFocusedWindowsClassIsReadNotItsTitle) {
  EXPECT_EQ(
      testing::Transcript(QEV_PROBE_LIBRARY, "--call qevtest_say_focused_class", ProbeResources()),
      "[0 ms] qevtest_say_focused_class()\n"
      "speech: class REAPERTrackListWindow, title trackview\n");
}

} // namespace
} // namespace qev
