// What a service's script reaches on any window of the client, run as the product runs it (every
// unit's names registered as the library registers them): the window's published members, the
// application update's methods, the beep, which the system's own desktop services sound, and the
// menu commands' system-wide hot keys.
#include "client/shell/Interf.main.h"
#include "client/shell/glob.system.h"
#include "platform/ui/backend.h"
#include "platform/ui/driver.h"
#include "platform/ui/shortcuts.h"
#include "tests/client/shell/builtin_screens_fixture.h"
#include "tests/platform/ui/system_keyboard.h"

#include <gtest/gtest.h>

namespace qev::client::testing {
namespace {

class ScriptMembersTest : public BuiltInScreensTest {
protected:
  // A dialog of the given program lines, as the service sends it, opened by the main window.
  TGuiInterf* OpenDialog(TMainInterf& main, const std::u16string& name,
                         const std::vector<std::string>& program) {
    std::string package = "[INTERF_BEGIN]\r\nmain.pas=" + std::to_string(program.size());
    for (const std::string& line : program) {
      package += "\r\n" + line;
    }
    // A service dialog asks the service for its package: the user is signed in.
    session->SignedIn(Login);
    session->Answer("get", package + "\r\n[INTERF_END]");
    TGuiInterf* dialog = main.startDialog(name, {}, 0);
    Drain();
    return dialog;
  }
};

// A service dialog moves its focus with FocusControl and reads it back, asks whether the client
// has an update (only the main window has one to offer) and installs none, and beeps through the
// system's beep, which a run without a display counts.
TEST_F(ScriptMembersTest, AServiceDialogReachesItsWindowsMembersTheUpdateAndTheBeep) {
  TMainInterf& main = Start();
  const std::vector<std::string> program = {
      "procedure Run;",
      "var",
      "  one, two: TButton;",
      "  heard: string;",
      "begin",
      "  one := self.addButton('first');",
      "  two := self.addButton('second');",
      "  self.FocusControl := two;",
      "  heard := self.FocusControl.Name;",
      "  if self.applicationUpdateExists then heard := heard + '/update' else heard := heard + "
      "'/no update';",
      "  self.applicationUpdate();",
      "  Beep();",
      "  self.Data := heard + '/done';",
      "end;",
      "Run();",
  };
  // The product's own desktop services stand behind the script, not the test's double.
  TShellSystem* replaced = InstallShellSystem(nullptr);
  const std::size_t beeps = platform::ui::HeadlessBeeps();
  TGuiInterf* dialog = OpenDialog(main, u"members", program);
  InstallShellSystem(replaced);
  ASSERT_NE(dialog, nullptr);
  ASSERT_EQ(session->Requests().size(), 1u);
  EXPECT_EQ(session->Requests().back().Path, "dlgs/members");
  EXPECT_EQ(dialog->Data(), u"second/no update/done") << LogText();
  EXPECT_EQ(platform::ui::HeadlessBeeps(), beeps + 1);
  dialog->Close(true);
  Drain();
}

// A button's pop-up menu as the person reaches it: an item's key works from the focused button
// whether or not the item made an action of it, and the context-menu key, Shift+F10 and the
// script's Show open the menu (only recorded without a display).
TEST_F(ScriptMembersTest, AControlsPopUpMenuOpensByKeyOrScriptAndItsItemsKeysWork) {
  TMainInterf& main = Start();
  TGuiInterf* dialog = OpenDialog(main, u"menus",
                                  {
                                      "var",
                                      "  b: TButton;",
                                      "procedure OnPick(Sender: TObject);",
                                      "begin",
                                      "  self.Data := self.Data + '/picked';",
                                      "end;",
                                      "procedure OnShowMenu(Sender: TObject);",
                                      "begin",
                                      "  b.Menu.Show();",
                                      "end;",
                                      "b := self.addButton('actions');",
                                      "b.Menu.addItem('pick', 'ctrl+p', false).onClick := @OnPick;",
                                      "self.Menu.addItem('show', 'ctrl+m').onClick := @OnShowMenu;",
                                      "self.FocusControl := b;",
                                      "self.Data := 'ready';",
                                  });
  ASSERT_NE(dialog, nullptr);
  ASSERT_EQ(dialog->Data(), u"ready") << ::testing::PrintToString(session->Requests().size());
  platform::ui::Form& window = *dialog->Form();
  auto* button = dynamic_cast<TControl*>(FindIn<TButton>(*dialog, u"actions"));
  ASSERT_NE(button, nullptr);
  ASSERT_NE(button->NativePopupMenu(), nullptr);
  ASSERT_EQ(window.FocusedControl(), button->Obj());
  platform::ui::TestDriver keys(window);
  keys.Press('P', platform::ui::ScCtrl);
  Drain();
  EXPECT_EQ(dialog->Data(), u"ready/picked");
  const struct {
    const char* what;
    int key;
    int modifiers;
  } openers[] = {
      {"the context-menu key", 0x5D, 0},
      {"shift+f10", 0x79, platform::ui::ScShift},
      {"the script's Show", 'M', platform::ui::ScCtrl},
  };
  for (const auto& opener : openers) {
    SCOPED_TRACE(opener.what);
    const int before = button->NativePopupMenu()->PopupCount;
    keys.Press(opener.key, opener.modifiers);
    Drain();
    EXPECT_EQ(button->NativePopupMenu()->PopupCount, before + 1);
  }
  dialog->Close(true);
  Drain();
}

// A command's global key, as a service's dialog makes it: registered with the display for the
// main window, it runs the command while another program has the keyboard focus, and it is let
// go when the dialog closes.
TEST_F(ScriptMembersTest, ADialogsGlobalKeyRunsItsCommandFromAnotherProgramUntilTheDialogCloses) {
  TMainInterf& main = Start();
  TGuiInterf* dialog =
      OpenDialog(main, u"player",
                 {
                     "procedure OnPlay(Sender: TObject);",
                     "begin",
                     "  self.Data := self.Data + '/played';",
                     "end;",
                     "self.Menu.addItem('play', 'Ctrl+Shift+F1', false, true).onClick := @OnPlay;",
                     "self.Data := 'ready';",
                 });
  ASSERT_NE(dialog, nullptr);
  ASSERT_EQ(dialog->Data(), u"ready");
  const int keys = platform::ui::ScCtrl | platform::ui::ScShift | 0x70;
  auto keyboard = platform::ui::testing::SystemKeyboard::ForDisplay();
  keyboard->FocusAnotherProgram();
  keyboard->Press(keys);
  ASSERT_TRUE(keyboard->Deliver([&] { return dialog->Data() == u"ready/played"; }))
      << common::Utf16ToUtf8(dialog->Data());
  EXPECT_FALSE(keyboard->HoldElsewhere(keys)) << "the client holds it";
  // In the dialog's own window the combination is the hot key as well, never also the menu's
  // shortcut: the command runs once.
  ASSERT_NE(dialog->Form()->WindowHandle(), nullptr);
  sim.System().SetFocus(dialog->Form()->WindowHandle());
  keyboard->Press(keys);
  ASSERT_TRUE(keyboard->Deliver([&] { return dialog->Data() != u"ready/played"; }));
  Drain();
  EXPECT_EQ(dialog->Data(), u"ready/played/played");
  dialog->Close(true);
  Drain();
  EXPECT_TRUE(keyboard->HoldElsewhere(keys)) << "let go with the dialog";
}

} // namespace
} // namespace qev::client::testing
