// Command names and documentation blocks are made on the compile thread while the UI thread uses
// them too: both read REAPER's action list and the sections at the same time and get the same
// answers as alone.
#include "extension/host/funcs.commands.h"
#include "extension/host/funcs.shortcuts.h"
#include "tests/extension/host/command_views.h"

#include <thread>

namespace qev::ext::testing {
namespace {

TEST_F(CommandNamesTest, TheCompileThreadReadsNamesAndKeysBesideTheUiThread) {
  const int a = sim::RegisterNamedCommand("QEV_ME_A");
  sim::RegisterNamedCommand("QEV_ME_B");
  sim::AddActionShortcut(sim::MidiEditorSectionId, a, "Ctrl+A");
  const std::string doc = "{$a=midieditor|_QEV_ME_A} {$l=x|y}";
  const TStringList expectedList = ParseCommandList("_QEV_A-_QEV_B+40001", &Midi);
  const std::string expectedDoc = CommandDocHtml(doc, "basic", &Set);
  ASSERT_EQ(expectedList.size(), 3u);

  bool same = true;
  std::thread compile([&] {
    for (int i = 0; i < 200; ++i) {
      same = same && ParseCommandList("_QEV_A-_QEV_B+40001", &Midi) == expectedList &&
             CommandDocHtml(doc, "basic", &Set) == expectedDoc;
    }
  });
  for (int i = 0; i < 200; ++i) {
    EXPECT_EQ(CommandShortcutsText(&Midi, a), TStringList{"Ctrl+A"});
    sim::RegisterNamedCommand("QEV_UI_" + std::to_string(i));
  }
  compile.join();
  EXPECT_TRUE(same);
}

} // namespace
} // namespace qev::ext::testing
