// The built-in commands bound to keys in REAPER's reaper-kb.ini and pressed in the simulated
// REAPER: the extension switched off lets every key through but its switch, training mode
// describes keys instead of running them, the next language speaks in it, a link of the help
// dialog opens in the browser, and a new LilyPond item is made on the selected track.
#include "tests/e2e/transcript.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace qev {
namespace {

namespace fs = std::filesystem;

using testing::WriteFile;

// F5, F11: next and previous track (algorithms say "next" and "previous"; together a key chain);
// F6: the extension switch; F7: training mode; F8: next language; F9: help; F12: copy the key
// chain. English is the first language, Swedish the next.
fs::path BuiltinsResources() {
  const fs::path resources = testing::TestResources(
      "_app_please_wait=Please wait\n_app_on=on\n_app_off=off\n"
      "_app_training_mode=training mode\n_app_training_mode_help_stop=press %s to stop\n");
  testing::ClearExtensionFolder(resources);
  WriteFile(resources / "Qev" / "languages" / "sv.lng", "[Svenska]\n_app_on=på\n_app_off=av\n");
  WriteFile(resources / "reaper-kb.ini", "KEY 1 116 40285 0\nKEY 1 117 _QEV_QEV_ENABLED 0\n"
                                         "KEY 1 118 _QEV_TRAINING_MODE 0\n"
                                         "KEY 1 119 _QEV_SWITCH_LANGUAGE 0\nKEY 1 120 _QEV_HELP 0\n"
                                         "KEY 1 122 40286 0\nKEY 1 123 _QEV_COPY_KEYCHAIN 0\n");
  const fs::path algorithms = resources / "Qev" / "algorithms";
  WriteFile(algorithms / "version.qev", "1.0.0.0\n");
  WriteFile(algorithms / "actions" / "main" / "40285.qev",
            "$a\n___d = true;\nsay.text(\"next\");\n");
  WriteFile(algorithms / "actions" / "main" / "40286.qev",
            "$a\n___d = true;\nsay.text(\"previous\");\n");
  WriteFile(algorithms / "multipressing" / "main" / "chains.keychains", "40285+40286=40042\n");
  return resources;
}

// The browser: says which page it was asked to open, on the transcript's output.
void InstallBrowser(const fs::path& resources) {
  const fs::path browser = resources / "browser.sh";
  WriteFile(browser, "#!/bin/sh\necho \"  opened $1\"\n");
  fs::permissions(browser, fs::perms::owner_all);
  setenv("BROWSER", (browser.string() + " %s").c_str(), 1);
}

// What every run starts with: the first key comes before the first compile is in force.
const std::string Compiled = "[0 ms] key F5 in \"trackview\"\n"
                             "beep\n"
                             "speech (interrupting): Please wait\n"
                             "speech: done\n"
                             "  REAPER ran action 40285 (taken by a hook)\n";

TEST(BuiltinsTranscript, SwitchedOffEveryKeyButTheSwitchGoesToReaperAndTrainingModeDescribesKeys) {
  EXPECT_EQ(testing::Transcript(QEV_EXTENSION_LIBRARY, "--keys \"F5 F5 F6 F5 F6 F5 F7 F5 F7\"",
                                BuiltinsResources()),
            Compiled + "[50 ms] key F5 in \"trackview\"\n"
                       "speech (interrupting): next\n"
                       "  REAPER ran action 40285 (taken by a hook)\n"
                       "[100 ms] key F6 in \"trackview\"\n"
                       "speech (interrupting): off qev enabled\n"
                       "  REAPER ran action 53000 (taken by a hook)\n"
                       // Off: REAPER runs its own action, the extension says nothing.
                       "[150 ms] key F5 in \"trackview\"\n"
                       "  REAPER ran action 40285\n"
                       "[200 ms] key F6 in \"trackview\"\n"
                       "speech (interrupting): on qev enabled\n"
                       "  REAPER ran action 53000 (taken by a hook)\n"
                       "[250 ms] key F5 in \"trackview\"\n"
                       "speech (interrupting): next\n"
                       "  REAPER ran action 40285 (taken by a hook)\n"
                       "[300 ms] key F7 in \"trackview\"\n"
                       "speech (interrupting): on training mode.\n"
                       "  REAPER ran action 53002 (taken by a hook)\n"
                       // Training: the key's action is named, not run.
                       "[350 ms] key F5 in \"trackview\"\n"
                       "speech (interrupting): Go to next track\n"
                       "  REAPER ran action 40285 (taken by a hook)\n"
                       "[400 ms] key F7 in \"trackview\"\n"
                       "speech (interrupting): off training mode\n"
                       "  REAPER ran action 53002 (taken by a hook)\n");
}

TEST(BuiltinsTranscript, TheNextLanguageIsSpokenAndSpeaksFromThenOn) {
  EXPECT_EQ(
      testing::Transcript(QEV_EXTENSION_LIBRARY, "--keys \"F5 F8 F6 F6\"", BuiltinsResources()),
      Compiled + "[50 ms] key F8 in \"trackview\"\n"
                 "speech (interrupting): Svenska\n"
                 "speech: done\n"
                 "  REAPER ran action 53025 (taken by a hook)\n"
                 "[100 ms] key F6 in \"trackview\"\n"
                 "speech (interrupting): av qev enabled\n"
                 "  REAPER ran action 53000 (taken by a hook)\n"
                 "[150 ms] key F6 in \"trackview\"\n"
                 "speech (interrupting): på qev enabled\n"
                 "  REAPER ran action 53000 (taken by a hook)\n");
}

TEST(BuiltinsTranscript, TheHelpDialogOpensTheUserManualOfTheKeymapInTheBrowser) {
  const fs::path resources = BuiltinsResources();
  InstallBrowser(resources);
  std::string transcript =
      testing::Transcript(QEV_EXTENSION_LIBRARY, "--keys \"F5 F9 Down Enter\"", resources);
  unsetenv("BROWSER");
  // The browser runs on its own: its line may come anywhere after the click.
  const std::string opened = "  opened https://qev.example.org/reaper/help/advanced/usermanual\n";
  const std::size_t at = transcript.find(opened);
  ASSERT_NE(at, std::string::npos) << transcript;
  transcript.erase(at, opened.size());
  EXPECT_EQ(transcript, Compiled + "[50 ms] key F9 in \"trackview\"\n"
                                   "speech (interrupting): help\n"
                                   "speech: about button 1 of 4\n"
                                   "  REAPER ran action 53018 (taken by a hook)\n"
                                   "[100 ms] key Down in \"trackview\"\n"
                                   "speech (interrupting): user manual button\n"
                                   "[150 ms] key Enter in \"trackview\"\n"
                                   "speech (interrupting): saved\n");
}

TEST(BuiltinsTranscript, CopyKeychainPutsTheChainTypedBeforeItOnTheClipboard) {
  EXPECT_EQ(testing::Transcript(QEV_EXTENSION_LIBRARY, "--keys \"F5 F5 F11 pause:1000 F12\"",
                                BuiltinsResources()),
            Compiled + "[50 ms] key F5 in \"trackview\"\n"
                       "speech (interrupting): next\n"
                       "  REAPER ran action 40285 (taken by a hook)\n"
                       "[100 ms] key F11 in \"trackview\"\n"
                       "speech (interrupting): previous\n"
                       "  REAPER ran action 40286 (taken by a hook)\n"
                       "[1150 ms] paused 1000 ms\n"
                       "[1150 ms] key F12 in \"trackview\"\n"
                       "speech (interrupting): copied: 40285+40286\n"
                       "  REAPER ran action 53024 (taken by a hook)\n"
                       "  clipboard: 40285+40286\n");
}

// REAPER's resources with the key bindings given, Debian's LilyPond (scripts/install-deps.sh) in
// the folder qev.ini names, and the project song.RPP of one track "Piano" with `trackLines`.
fs::path LilypondResources(const std::string& keyBindings, const std::string& trackLines) {
  const fs::path resources = testing::TestResources("_app_please_wait=Please wait\n");
  testing::ClearExtensionFolder(resources);
  WriteFile(resources / "reaper-kb.ini", keyBindings);
  WriteFile(resources / "Qev" / "configurations" / "qev.ini",
            "[lilypond]\nlibrary_path=/usr/bin\n");
  WriteFile(resources / "Qev" / "algorithms" / "version.qev", "1.0.0.0\n");
  WriteFile(resources / "song.RPP", "<REAPER_PROJECT 0.1 \"7.0/test\" 0\n  CURSOR 1.5\n"
                                    "  <TRACK\n    NAME Piano\n" +
                                        trackLines + "  >\n>\n");
  return resources;
}

// F5 selects the next track (REAPER's own action once the algorithms are compiled), F6 makes a
// LilyPond item on it with the LilyPond of Debian's package (scripts/install-deps.sh), found
// through the folder qev.ini names.
TEST(BuiltinsTranscript, ANewLilypondItemIsMadeOnTheSelectedTrackAndSpoken) {
  const fs::path resources =
      LilypondResources("KEY 1 116 40285 0\nKEY 1 117 _QEV_CREATE_ITEM_LILYPOND 0\n", "");
  const fs::path project = resources / "song.RPP";
  EXPECT_EQ(testing::Transcript(QEV_EXTENSION_LIBRARY,
                                "--project " + project.string() + " --keys \"F5 F5 F6\"",
                                resources),
            Compiled + "[50 ms] key F5 in \"trackview\"\n"
                       "  REAPER ran action 40285\n"
                       "[100 ms] key F6 in \"trackview\"\n"
                       "speech (interrupting): 1 LilyPond\n"
                       "  REAPER ran action 53005 (taken by a hook)\n");
}

// Keys that wait for the extension's commands come once REAPER knows them; a command that never
// comes ends the wait at its bound and says so.
TEST(BuiltinsTranscript, KeysWaitUntilReaperKnowsTheCommandTheyNeed) {
  const fs::path resources =
      LilypondResources("KEY 1 117 _QEV_CREATE_ITEM_LILYPOND 0\n", "    SEL 1\n");
  const fs::path project = resources / "song.RPP";
  const std::string transcript = testing::Transcript(
      QEV_EXTENSION_LIBRARY,
      "--project " + project.string() +
          " --keys \"wait-for:_QEV_CREATE_ITEM_LILYPOND F6 wait-for:_QEV_NO_SUCH_COMMAND\"",
      resources);
  const std::size_t known = transcript.find("REAPER knows _QEV_CREATE_ITEM_LILYPOND\n");
  ASSERT_NE(known, std::string::npos) << transcript;
  EXPECT_NE(transcript.find("  REAPER ran action 53005 (taken by a hook)\n", known),
            std::string::npos)
      << transcript;
  EXPECT_NE(transcript.find("REAPER does not know _QEV_NO_SUCH_COMMAND\n"), std::string::npos)
      << transcript;
}

} // namespace
} // namespace qev
