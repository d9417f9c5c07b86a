// What a service's script reaches on any window of the client, run as the product runs it (every
// unit's names registered as the library registers them): the window's published members, the
// application update's methods, the beep, which the system's own desktop services sound, and the
// menu commands' system-wide hot keys.
#include "client/cross_controls/CC.listview.h"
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

// The context-menu key and Shift+F10 on a window's lists open what a right click would: a list's
// own pop-up menu where it has one, else the window's menu as a pop-up (the main window's lists
// of friends and rooms have none of their own), whose choices run the window's commands.
TEST_F(ScriptMembersTest, TheContextMenuKeyOnAListOpensItsMenuOrElseTheWindowsMenu) {
  TMainInterf& main = Start();
  TGuiInterf* dialog =
      OpenDialog(main, u"lists",
                 {
                     "var",
                     "  friends, rooms: TListView;",
                     "procedure OnOpen(Sender: TObject);",
                     "begin",
                     "  self.Data := self.Data + '/open';",
                     "end;",
                     "procedure OnLogout(Sender: TObject);",
                     "begin",
                     "  self.Data := self.Data + '/logout';",
                     "end;",
                     "friends := self.addListView('friends', ['who'], ['Ann'], 0, 200, 60);",
                     "rooms := self.addListView('rooms', ['what'], ['Chess'], 0, 200, 60);",
                     "rooms.Menu.addItem('open', 'ctrl+o').onClick := @OnOpen;",
                     "self.Menu.addItem('logout', 'shift+esc').onClick := @OnLogout;",
                     "self.Menu.addItem('quit', 'ctrl+q');",
                     "self.FocusControl := friends;",
                     "self.Data := 'ready';",
                 });
  ASSERT_NE(dialog, nullptr);
  ASSERT_EQ(dialog->Data(), u"ready");
  platform::ui::Form& window = *dialog->Form();
  auto* friends = FindIn<TListView>(*dialog, u"friends");
  auto* rooms = FindIn<TListView>(*dialog, u"rooms");
  ASSERT_NE(friends, nullptr);
  ASSERT_NE(rooms, nullptr);
  ASSERT_NE(rooms->NativePopupMenu(), nullptr);
  platform::ui::TestDriver keys(window);
  platform::ui::PopupMenu& windowMenu = TControl::WindowContextMenu();
  const struct {
    const char* what;
    int key;
    int modifiers;
  } openers[] = {
      {"the context-menu key", 0x5D, 0},
      {"shift+f10", 0x79, platform::ui::ScShift},
  };
  for (const auto& opener : openers) {
    SCOPED_TRACE(opener.what);
    ASSERT_TRUE(friends->Obj()->SetFocus());
    const int before = windowMenu.PopupCount;
    keys.Press(opener.key, opener.modifiers);
    Drain();
    EXPECT_EQ(windowMenu.PopupCount, before + 1) << "the friends have no menu of their own";
    EXPECT_EQ(platform::ui::MenuSignature(windowMenu), platform::ui::MenuSignature(window.MainMenu()));
    platform::ui::MenuItem* logout = nullptr;
    for (int i = 0; i < windowMenu.Count(); ++i)
      if (windowMenu.Item(i).ShortCut == platform::ui::TextToShortCut("Shift+Esc"))
        logout = &windowMenu.Item(i);
    ASSERT_NE(logout, nullptr);
    dialog->SetData(u"");
    logout->Click();
    Drain();
    EXPECT_EQ(dialog->Data(), u"/logout") << "the copy's choice runs the window's command";

    keys.Tab();
    Drain();
    ASSERT_EQ(window.FocusedControl(), rooms->Obj()) << "Tab goes on to the rooms";
    const int roomsBefore = rooms->NativePopupMenu()->PopupCount;
    keys.Press(opener.key, opener.modifiers);
    Drain();
    EXPECT_EQ(rooms->NativePopupMenu()->PopupCount, roomsBefore + 1);
    EXPECT_EQ(windowMenu.PopupCount, before + 1) << "the rooms have their own";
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
