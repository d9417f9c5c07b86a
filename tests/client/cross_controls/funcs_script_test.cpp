// The shared system routines as the service's scripts call them: web addresses through the
// desktop's opener (only web and mail addresses cross that line), the clipboard, the two
// message boxes, and a by-reference argument given back as the value it held.
#include "client/cross_controls/funcs.h"
#include "client/cross_controls/funcs.system.h"
#include "client/scripter/htscriptparse.h"
#include "client/scripter/htscriptparse.variables.h"
#include "common/utf.h"
#include "platform/clipboard.h"
#include "platform/process.h"
#include "platform/ui/dialogs.h"
#include "platform/win_sim.h"

#include <gtest/gtest.h>

namespace qev::client {
namespace {

class SystemScriptTest : public ::testing::Test {
protected:
  SystemScriptTest() {
    static const bool registered = [] {
      RegisterSystemRoutinesScript(GetScriptGlobal());
      return true;
    }();
    EXPECT_TRUE(registered);
    fPreviousOpener = platform::InstallDesktopOpener(&fOpener);
    fPreviousClipboard = platform::InstallClipboard(&fClipboard);
  }
  ~SystemScriptTest() override {
    platform::InstallDesktopOpener(fPreviousOpener);
    platform::InstallClipboard(fPreviousClipboard);
  }
  std::u16string Run(const std::u16string& text) {
    THtScriptParser p(text);
    p.Run();
    return p.GetVar(u"r").ToText();
  }

  platform::ScopedSimWindowSystem fSim;
  platform::RecordingDesktopOpener fOpener;
  platform::DesktopOpener* fPreviousOpener = nullptr;
  platform::MemoryClipboard fClipboard;
  platform::Clipboard* fPreviousClipboard = nullptr;
};

TEST_F(SystemScriptTest, OpenUrlHandsOnlyWebAndMailAddressesToTheDesktop) {
  // Each address as a script expression; those that open are also what the desktop gets.
  const std::pair<std::u16string, const char*> cases[] = {
      {u"'https://example.org/contact-us?a=1&b=2'", "https://example.org/contact-us?a=1&b=2"},
      {u"'HTTP://example.org/'", "HTTP://example.org/"},
      {u"'mailto:help@example.org'", "mailto:help@example.org"},
      {u"'file:///etc/passwd'", nullptr},
      {u"'C:\\Windows\\System32\\calc.exe'", nullptr},
      {u"'calc'", nullptr},
      {u"'javascript:alert(1)'", nullptr},
      {u"'https://example.org/' + #13#10 + 'second'", nullptr},
      {u"''", nullptr},
  };
  std::vector<std::string> expected;
  for (const auto& [address, opened] : cases) {
    EXPECT_EQ(Run(u"r := openUrl(" + address + u");"), opened ? u"True" : u"False")
        << common::Utf16ToUtf8(address);
    if (opened)
      expected.push_back(opened);
  }
  EXPECT_EQ(fOpener.Opened(), expected);
}

TEST_F(SystemScriptTest, CopyToClipboardPutsTheTextThereAndGivesItBack) {
  EXPECT_EQ(Run(u"t := 'Привет, мир'; r := copytoclipboard(t); t := 'changed';"), u"Привет, мир");
  EXPECT_EQ(fClipboard.Placed(), (std::vector<std::string>{"Привет, мир"}));
  EXPECT_EQ(fClipboard.Text(), "Привет, мир");
}

TEST_F(SystemScriptTest, ShowMessageAndShowMessageErrShowModalBoxesWithOneButton) {
  Run(u"ShowMessage('Saved.'); ShowMessageErr('Not saved: disk full');");
  const auto boxes = fSim.System().MessageBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, "Saved.");
  EXPECT_EQ(boxes[0].type, platform::ui::MessageBoxType(platform::ui::MessageIcon::Information,
                                                        platform::ui::MessageButtons::Ok));
  EXPECT_EQ(boxes[1].text, "Not saved: disk full");
  EXPECT_EQ(boxes[1].type, platform::ui::MessageBoxType(platform::ui::MessageIcon::Error,
                                                        platform::ui::MessageButtons::Ok));
  EXPECT_EQ(boxes[0].caption, boxes[1].caption);
  EXPECT_EQ(boxes[0].owner, nullptr);
}

// A host-bound variable is read through its hook: the routine gives back the value the hook
// made, not the variable.
TEST_F(SystemScriptTest, VarResultGivesAVariablesValueThroughItsReadHook) {
  THtScriptParser p(u"r := copytoclipboard(bound);");
  p.OnGetVar = [](TExVariable& v) {
    if (v.Name == u"bound")
      v.FValue = Variant(u"from the host");
  };
  p.Run();
  EXPECT_EQ(p.GetVar(u"r").ToText(), u"from the host");
  EXPECT_EQ(fClipboard.Text(), "from the host");
}

} // namespace
} // namespace qev::client
