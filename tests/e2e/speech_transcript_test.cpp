// Transcripts of speech: qev-sim loads the real extension, calls its published functions as
// another extension would, and this system's screen-reader library echoes what it was given. All
// in virtual time: the waits below take no real time.
#include "tests/e2e/transcript.h"

#include <gtest/gtest.h>
#include <string>

namespace qev {
namespace {

// Hands a string of --call and --wait options to a fresh qev-sim process and compares the lines it
// prints as one exact string. Each step prints its line with the virtual time, and speech shows up
// between those lines at the moment it is given out, so the order of the lines is what proves the
// timing.
std::string Transcript(const std::string& steps) {
  return testing::Transcript(QEV_EXTENSION_LIBRARY, steps);
}

TEST(SpeechTranscript, BothTextFunctionsSpeakTheSameAndStopMakesTheNextInterrupt) {
  // A text of blanks only logs its call and speaks nothing. An unknown function is reported
  // without failing the run, since a non-zero exit would put "<qev-sim failed>" in front of the
  // output.
  EXPECT_EQ(Transcript("--call 'qev_say_text=Track 2' --call 'osara_outputMessage=Track 2' "
                       "--call qev_say_stop --call 'qev_say_text=Track 3' "
                       "--call 'osara_outputMessage=   ' --call qev_say_nothing=x"),
            "[0 ms] qev_say_text(\"Track 2\")\n"
            "speech: Track 2\n"
            "[0 ms] osara_outputMessage(\"Track 2\")\n"
            "speech: Track 2\n"
            "[0 ms] qev_say_stop()\n"
            "speech silenced\n"
            "[0 ms] qev_say_text(\"Track 3\")\n"
            "speech (interrupting): Track 3\n"
            "[0 ms] osara_outputMessage(\"   \")\n"
            "[0 ms] qev_say_nothing(\"x\")\n"
            "  no function \"qev_say_nothing\" is registered\n");
}

TEST(SpeechTranscript, QuickMufflesSpeakOnlyTheTextAfterTheLastOne) {
  // Each new muffle comes 30 ms after the last text and drops it unspoken. "30%" is given at 60 ms
  // and due at 160 ms: the wait ending at 159 ms stays silent, and the next one prints the speech
  // before its own line.
  EXPECT_EQ(Transcript("--call qev_say_muffle --call qev_say_text=10% --wait 30 "
                       "--call qev_say_muffle --call qev_say_text=20% --wait 30 "
                       "--call qev_say_muffle --call qev_say_text=30% --wait 99 --wait 2"),
            "[0 ms] qev_say_muffle()\n"
            "[0 ms] qev_say_text(\"10%\")\n"
            "[30 ms] waited 30 ms\n"
            "[30 ms] qev_say_muffle()\n"
            "[30 ms] qev_say_text(\"20%\")\n"
            "[60 ms] waited 30 ms\n"
            "[60 ms] qev_say_muffle()\n"
            "[60 ms] qev_say_text(\"30%\")\n"
            "[159 ms] waited 99 ms\n"
            "speech (interrupting): 30%\n"
            "[161 ms] waited 2 ms\n");
}

TEST(SpeechTranscript, TextsAfterOneMuffleAreJoinedAndSpokenOnce100MsAfterTheLast) {
  // Every text starts the 100 ms again: the last comes at 80 ms, so speech is due at 180 ms.
  // Counted from the muffle, it would appear before the 179 ms line.
  EXPECT_EQ(Transcript("--call qev_say_muffle --call qev_say_text=Volume --wait 40 "
                       "--call 'osara_outputMessage=minus 3' --wait 40 "
                       "--call qev_say_text=decibels --wait 99 --wait 2"),
            "[0 ms] qev_say_muffle()\n"
            "[0 ms] qev_say_text(\"Volume\")\n"
            "[40 ms] waited 40 ms\n"
            "[40 ms] osara_outputMessage(\"minus 3\")\n"
            "[80 ms] waited 40 ms\n"
            "[80 ms] qev_say_text(\"decibels\")\n"
            "[179 ms] waited 99 ms\n"
            "speech (interrupting): Volume minus 3 decibels\n"
            "[181 ms] waited 2 ms\n");
}

} // namespace
} // namespace qev
