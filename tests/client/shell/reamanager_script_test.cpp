// The REAPER installation list as the main window's script reaches it: the manager made on first
// use of `reaper`, installations read and changed through their members, actions asked of the
// host through its callback, and the constructor scripts cannot use.
#include "client/cross_controls/funcs.iou.h"
#include "client/services/config_manager.h"
#include "client/shell/reamanager.h"
#include "common/utf.h"
#include "tests/client/shell/main_interf_fixture.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace qev::client::testing {
namespace {

// Runs small script programs in the main window and judges them by the notes they leave, the
// client's log and the calls that reach the host. Run caches a program as the main window's
// package, starts the client and drains it, so anything the script needs has to be in place
// before. The host callback is a plain function with no object of its own, so it writes to a
// static list, which the test class empties before each test.
std::vector<std::string>& HostCalls() {
  static std::vector<std::string> calls;
  return calls;
}

// The host as the extension answers: op 3 runs an action it knows.
bool RecordingHost(int32_t op, const char16_t* text) {
  // Operation and text become one entry: op 3 with "40044" is kept as "3 40044". The call is
  // recorded before it is answered, so refused commands are in the list too.
  const std::string command = common::Utf16ToUtf8(text);
  HostCalls().push_back(std::to_string(op) + " " + command);
  return op == 3 && command == "40044";
}

class ReaManagerScriptTest : public MainInterfTest {
protected:
  ReaManagerScriptTest() {
    THtScriptParser& engine = GetScriptGlobal();
    // The script engine is global and keeps its classes from one test to the next, so each set is
    // registered only if its class is not there yet.
    if (HostClassOf(engine, typeid(TConfigManager)) == nullptr)
      RegisterConfigScriptClasses(engine);
    if (HostClassOf(engine, typeid(TReaManager)) == nullptr)
      RegisterReaManagerScript(engine);
    HostCalls().clear();
    // A 64-bit system's drive.
    fs::create_directories(fTemp.Path() / "c" / "Program Files (x86)");
    // The drive is given with its trailing separator.
    desktop.Drive = FromFsPath(fTemp.Path() / "c") + std::u16string(1, PathDelimChar());
  }
  // The key and the cached package must be saved before Start, which finds them there; after Drain
  // the notes can be read.
  void Run(const std::vector<std::u16string>& program) {
    SaveKey(1000000000);
    CacheMain(u"$ni$=Nick", program);
    Start();
    Drain();
  }
};

TEST_F(ReaManagerScriptTest, AScriptListsChangesAndRemovesInstallationsAndRunsActions) {
  // Set before Run, because the script calls the host while the client starts.
  Library().Callback = &RecordingHost;
  const std::string folder = (fTemp.Path() / "Portable").string();
  Run({
      u"r := self.reaper;",
      u"d := r.Add('" + common::Utf8ToUtf16(folder) + u"');",
      u"if r.distributionexists('" + common::Utf8ToUtf16(folder) + u"\\') then note('listed');",
      u"note(IntToStr(d.Index) + ' ' + d.Version + ' ' + IntToStr(d.Major));",
      u"if d.portable and not d.exists then note('portable, missing');",
      u"d.is32bit := true;",
      u"if d.is32bit and not d.is64bit then note('32-bit');",
      u"d.Major := 6;",
      u"d.enabled := true;",
      u"d.uninstallrequest := true;",
      u"if d.enabled and d.uninstallrequest then note('chosen');",
      u"if not d.uninstall then note('nothing to remove');",
      u"if r.maincommand('40044') then note('ran');",
      u"if not r.maincommand('_unknown') then note('refused');",
      u"r.Delete(d.Index);",
      u"if not r.distributionexists('" + common::Utf8ToUtf16(folder) + u"') then note('gone');",
  });
  // A 64-bit system's two default installations hold indexes 0 and 1, so the added folder gets 2.
  // Nothing exists there, hence the version of zeros and the major version 7, while the folder
  // still counts as portable. The trailing backslash in the first question does not make it
  // another folder.
  EXPECT_EQ(notes,
            (std::vector<std::string>{"listed", "2 0.0.0.0.0 7", "portable, missing", "32-bit",
                                      "chosen", "nothing to remove", "ran", "refused", "gone"}));
  EXPECT_EQ(HostCalls(), (std::vector<std::string>{"3 40044", "3 _unknown"}));
  // The same manager answers every later use.
  EXPECT_EQ(Main().ReaperManager(), Main().ReaperManager());
}

TEST_F(ReaManagerScriptTest, ScriptErrorsNameWhatWentWrong) {
  struct Case {
    const char* what;
    std::u16string line;
    const char* logged;
  };
  // A null logged text marks the case in which the script is expected to run to its end. No
  // callback is set in this test, so the first case sees maincommand return false rather than stop
  // the script. In the second, index 0 is the 64-bit default, which refuses another bit depth even
  // though no program is there.
  const Case cases[] = {
      {"no host to ask", u"if not self.reaper.maincommand('40044') then note('no host');", nullptr},
      {"a bit depth an installed REAPER cannot change",
       u"self.reaper.distributions(0).is32bit := true;", "error_bit_depth"},
      {"an installation made by a script", u"d := TReaDistribution.Create(self.reaper, 'a', 'b');",
       "TReaManager.Add"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts a client of its own, so the one from the previous case is closed first.
    CloseClient();
    Run({c.line, u"note('after');"});
    if (c.logged == nullptr) {
      EXPECT_EQ(notes, (std::vector<std::string>{"no host", "after"}));
      continue;
    }
    // The script stopped there.
    EXPECT_FALSE(Noted("after")) << ::testing::PrintToString(notes);
    // The log need only contain the text, so the rest of the message may change freely.
    EXPECT_NE(LogText().find(c.logged), std::string::npos) << LogText();
  }
}

} // namespace
} // namespace qev::client::testing
