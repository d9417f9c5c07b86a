// A window with a label, end to end. In Tolk mode the announcements go through this system's
// Tolk library (libTolk32.so over speech-dispatcher) to a daemon of the test's own, whose only
// output module writes what it is asked to say into a file; in live-region mode the window's
// accessibility events carry them. speech-dispatcher comes from scripts/install-deps.sh.
#include "client/cross_controls/CC.labelet.h"
#include "client/cross_controls/speech_manager.h"
#include "tests/client/cross_controls/speech/speech_fixture.h"
#include "tests/client/cross_controls/toolkit_stubs.h"
#include "tests/common/speechd_daemon.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace qev::client::testing {
namespace {

namespace fs = std::filesystem;

using qev::testing::ProgramInstalled;
using qev::testing::ReadTextFile;

class LabelSpeechEndToEnd : public TSpeechTest {
protected:
  LabelSpeechEndToEnd() {
    Interf.Texts[u"title"] = u"Welcome";
    Interf.Texts[u"x"] = u"Your turn";
    Interf.Texts[u"y"] = u"Two cards left";
    SetClientSpeech(&Speech);
  }
  ~LabelSpeechEndToEnd() override { SetClientSpeech(nullptr); }

  TStubShellWindow Window;
  TSpeech Speech{Window.Ui};
  TStubInterf Interf{Window};
};

TEST_F(LabelSpeechEndToEnd, TolkModeAnnouncementsReachSpeechDispatcher) {
#ifndef QEV_TOLK32_FOLDER
  FAIL() << "libTolk32.so was not built: libspeechd-dev is missing (scripts/install-deps.sh)";
#else
  ASSERT_TRUE(ProgramInstalled("speech-dispatcher") && ProgramInstalled("spd-say"))
      << "speech-dispatcher is not installed (scripts/install-deps.sh installs it)";
  const fs::path folder =
      fs::temp_directory_path() / ("qev-client-speechd-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  qev::testing::WriteSpeechdConfiguration(folder);
  setenv("HOME", (folder / "home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (folder / "run").c_str(), 1);
  unsetenv("SPEECHD_ADDRESS");
  unsetenv("QEV_TOLK_ECHO");
  // spd-say starts the test's daemon, and -w waits until the module has spoken: nothing here
  // waits on a clock.
  ASSERT_EQ(std::system("spd-say -w ready > /dev/null 2>&1"), 0);

  Settings.Mode = 1;
  Settings.Folder = QEV_TOLK32_FOLDER;
  Window.Activate();
  Speech.Init();
  ASSERT_TRUE(TolkLibraryLoaded());
  TLabel& label = AddLabel(Interf, u"title", false);
  label.Announcement(u"x", 0, false);         // at once (interrupting: the first after Init)
  label.Announcement(u"", 2000, false);       // the caption, shown for 2 s
  label.Announcement(u"y", 300 << 16, false); // 300 ms later
  Window.RunFor(299);
  Speech.Text(u"Queued", false, 0); // joins the waiting text
  Window.RunFor(1);
  Speech.Float(3.14159, 2, false, 0);
  EXPECT_TRUE(SpeechActive());
  // While the library is still connected: the daemon drops what a client leaves unspoken.
  ASSERT_EQ(std::system("spd-say -w -P message done > /dev/null 2>&1"), 0);
  Speech.Cancel();
  SpeechDone();
  EXPECT_EQ(ReadTextFile(folder / "spoken.log"),
            "ready\nYour turn\nYour turn\nTwo cards left Queued\n3.14\ndone\n");
  fs::remove_all(folder);
#endif
}

TEST_F(LabelSpeechEndToEnd, LiveRegionModeShowsInTheAccessibilityEventLog) {
  Settings.Mode = 0;
  Window.Activate();
  Speech.Init();
  TLabel& label = AddLabel(Interf, u"title", false);
  Window.Form.Log().Clear();
  label.Announcement(u"x", 1000, true);       // the label is its own assertive region
  label.Announcement(u"y", 500 << 16, false); // through the queue to the polite region
  Window.RunFor(500);
  Speech.Text(u"Urgent", true, 0);
  Speech.Stop();
  EXPECT_EQ(Window.Form.Log().Lines(),
            (std::vector<std::string>{"name Static: Your turn", "live Static: Your turn",
                                      "live Static: Two cards left", "live Static: Urgent",
                                      "live Static: "}));
  EXPECT_EQ(Window.Polite.Text(), "Two cards left");
  EXPECT_EQ(Window.Assertive.Text(), "");
}

} // namespace
} // namespace qev::client::testing
