// Menus: translated captions stripped of their list's caption, action captions with their
// shortcut at the root only, system-wide hot keys under global atoms and their routing from
// whichever window has the focus, check marks, Show, Update and clicks that run after the current
// event.
#include "client/cross_controls/cc.menus.h"

#include "tests/client/cross_controls/toolkit_stubs.h"

#include "client/cross_controls/funcs.iou.h"
#include "client/cross_controls/funcs.system.h"
#include "client/scripter/htscriptparse.h"
#include "common/utf.h"
#include "platform/ui/shortcuts.h"
#include "tests/common/temp_folder.h"
#include "tests/platform/ui/system_keyboard.h"

#include <gtest/gtest.h>

#include <string>

namespace qev::client {
namespace {

using namespace qev::client::testing;
using platform::ui::KeyPhase;

class MenuTest : public ::testing::Test {
protected:
  MenuTest() {
    fInterf.Texts = {{u"game", u"Game"},           {u"settings", u"Game settings"},
                     {u"gamers", u"Gamers"},       {u"file", u"File"},
                     {u"export", u"Export"},       {u"exportfile", u"Export file as"},
                     {u"closefile", u"File close"}, {u"new", u"New"},
                     {u"play", u"Play"}};
    fScript.Run();
    fClicked.Set(fScript.FindFunction(u"Clicked"), &fScript);
  }
  std::string Log() { return common::Utf16ToUtf8(fScript.GetVar(u"log").ToText()); }

  TStubWindow fWindow;
  TStubInterf fInterf{fWindow};
  TMainMenu fMenu{fInterf, fWindow.Form.MainMenu(), fWindow.Form};
  THtScriptParser fScript{EventLogScript};
  TScriptEvent fClicked;
};

TEST_F(MenuTest, CaptionsLoseTheCaptionOfTheFirstAncestorTheyBeginWith) {
  TMenuItemList* game = fMenu.Items().addList(u"game");
  TMenuItemList* file = fMenu.Items().addList(u"file");
  TMenuItemList* exportList = file->addList(u"export");
  struct Case {
    TMenuItemList* list;
    const char16_t* name;
    const char* caption;
  } cases[] = {
      {game, u"settings", "Settings"},   // "Game" and a blank
      {game, u"gamers", "Gamers"},       // no blank after the prefix
      {exportList, u"exportfile", "File as"}, // the nearest list only
      {exportList, u"closefile", "Close"},    // an ancestor further up
      {&fMenu.Items(), u"game", "Game"},      // the root list has no caption
  };
  for (const Case& c : cases) {
    TMenuItem* item = c.list->addItem(c.name);
    EXPECT_EQ(common::Utf16ToUtf8(item->GetCaption()), c.caption);
    EXPECT_EQ(item->NativeItem()->Caption, c.caption);
  }
  TMenuItem* renamed = game->addItem(u"x");
  renamed->SetCaption(u"settings");
  EXPECT_EQ(renamed->NativeItem()->Caption, "Settings");
  renamed->SetCaption(u"");
  EXPECT_EQ(renamed->NativeItem()->Caption, "Settings");
}

TEST_F(MenuTest, ActionCaptionsShowTheShortcutAtTheRootOnly) {
  TMenuItem* top = fMenu.Items().addItem(u"new", u"Ctrl+N", true);
  TMenuItem* deeper = fMenu.Items().addList(u"file")->addItem(u"new", u"Ctrl+N", true);
  ASSERT_NE(top->NativeAction(), nullptr);
  EXPECT_EQ(top->NativeAction()->Caption, "New\tCtrl+N");
  EXPECT_EQ(top->NativeItem()->ShortCut, platform::ui::ScCtrl | 'N');
  EXPECT_EQ(deeper->NativeAction()->Caption, "New");
  TMenuItem* plain = fMenu.Items().addItem(u"play", u"shift+alt+F5");
  EXPECT_EQ(plain->NativeAction(), nullptr);
  EXPECT_EQ(plain->NativeItem()->ShortCut, platform::ui::ScShift | platform::ui::ScAlt | 0x74);
}

TEST_F(MenuTest, ClicksRunAfterTheCurrentEventAndOnlyWhileEnabled) {
  TMenuItem* item = fMenu.Items().addItem(u"play", u"Ctrl+P", true);
  item->onClick = fClicked;
  item->click();
  EXPECT_EQ(Log(), "");
  fWindow.Process();
  EXPECT_EQ(Log(), "click ");
  item->SetEnabled(false);
  item->click();
  fWindow.Process();
  EXPECT_EQ(Log(), "click ");
  item->SetEnabled(true);
  fWindow.Form.Key('P', KeyPhase::Down, platform::ui::ScCtrl); // through the menu bar
  EXPECT_EQ(Log(), "click ");
  fWindow.Process();
  EXPECT_EQ(Log(), "click click ");
  // A command freed before its turn is simply gone.
  item->click();
  item->Delete();
  fWindow.Process();
  EXPECT_EQ(Log(), "click click ");
}

// A command's global key is registered with the display under an atom named after it: pressed
// while another program has the focus, it runs the command after the key's own event; the
// command's removal frees the combination for anyone.
TEST_F(MenuTest, GlobalKeysRunTheirCommandWhileAnotherProgramHasTheFocusUntilTheCommandGoes) {
  TMenuItem* item = fMenu.Items().addList(u"file")->addItem(u"play", u"Ctrl+Alt+P", false, true);
  item->onClick = fClicked;
  const uint16_t atom = item->Atom();
  ASSERT_NE(atom, 0);
  EXPECT_EQ(fWindow.HotKeys.Atoms().Name(atom), "play_Partitioning");
  EXPECT_TRUE(fWindow.HotKeys.Registered(atom));
  fMenu.Items().addItem(u"plain")->onClick = fClicked; // a command without a hot key (atom 0)
  EXPECT_FALSE(fMenu.ApplyHotKey(0));

  const int keys = platform::ui::ScCtrl | platform::ui::ScAlt | 'P';
  auto keyboard = platform::ui::testing::SystemKeyboard::ForDisplay();
  keyboard->FocusAnotherProgram();
  keyboard->Press(keys);
  ASSERT_TRUE(keyboard->Deliver([&] { return !Log().empty(); }));
  EXPECT_EQ(Log(), "click ");

  item->Delete();
  EXPECT_FALSE(fWindow.HotKeys.Registered(atom));
  EXPECT_EQ(fWindow.HotKeys.Atoms().Name(atom), "");
  EXPECT_TRUE(keyboard->HoldElsewhere(keys)) << "the display still holds it for the client";
}

// A combination another program holds leaves the command without a global key (its atom goes,
// the log says why) while its shortcut works in its own window; so does a second command of the
// same name, whose atom is the first one's.
TEST_F(MenuTest, ACombinationHeldElsewhereLeavesTheCommandItsWindowsShortcut) {
  common::testing::TTempFolder logs{"qev_menus_"};
  SetLogsFolder(FromFsPath(logs.Path()));
  const int keys = platform::ui::ScCtrl | 'Q';
  auto keyboard = platform::ui::testing::SystemKeyboard::ForDisplay();
  ASSERT_TRUE(keyboard->HoldElsewhere(keys));
  TMenuItem* item = fMenu.Items().addItem(u"quit", u"Ctrl+Q", false, true);
  item->onClick = fClicked;
  EXPECT_EQ(item->Atom(), 0);
  EXPECT_EQ(fWindow.HotKeys.Atoms().Count(), 0u);
  EXPECT_EQ(item->NativeItem()->ShortCut, keys);
  fWindow.Form.Key('Q', KeyPhase::Down, platform::ui::ScCtrl);
  fWindow.Process();
  EXPECT_EQ(Log(), "click ");

  TMenuItem* first = fMenu.Items().addItem(u"play", u"Ctrl+F5", false, true);
  TMenuItem* second = fMenu.Items().addList(u"file")->addItem(u"play", u"Ctrl+F6", false, true);
  EXPECT_NE(first->Atom(), 0);
  EXPECT_EQ(second->Atom(), 0);
  EXPECT_TRUE(fWindow.HotKeys.Registered(first->Atom()));
  const std::string log = common::testing::ReadWholeFile(logs.Path() / "qev.log");
  SetLogsFolder(u"");
  EXPECT_NE(log.find("The hot key Ctrl+Q of quit_Partitioning was not registered: another "
                     "program or window holds it"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("The hot key Ctrl+F6 of play_Partitioning was not registered: another "
                     "command holds its atom"),
            std::string::npos)
      << log;
}

TEST_F(MenuTest, CheckedStartsUnhandledAndMirrorsToTheNativeItem) {
  TMenuItem* item = fMenu.Items().addItem(u"sound");
  EXPECT_FALSE(item->Checked());
  EXPECT_EQ(item->CheckState(), 0);
  item->SetChecked(false);
  EXPECT_EQ(item->CheckState(), 1);
  EXPECT_FALSE(item->NativeItem()->Checked);
  item->SetChecked(true);
  EXPECT_EQ(item->CheckState(), 2);
  EXPECT_TRUE(item->NativeItem()->Checked);
  fMenu.Update();
  EXPECT_TRUE(item->NativeItem()->Checked);
}

TEST_F(MenuTest, UpdateRebuildsHiddenItemsHidden) {
  TMenuItem* item = fMenu.Items().addList(u"file")->addItem(u"close");
  item->SetVisible(false);
  fMenu.Update();
  ASSERT_NE(item->NativeItem(), nullptr);
  EXPECT_FALSE(item->NativeItem()->Visible);
  EXPECT_EQ(fWindow.Form.MainMenu().Count(), 1);
  EXPECT_EQ(fWindow.Form.MainMenu().Item(0).Count(), 1);
}

TEST_F(MenuTest, ShowPopsTheWholePopupMenuAndNothingForAnEmptyOneOrAMenuBar) {
  TStubWidget& w = AddWidget(fInterf, u"w");
  w.setBounds(12.8, 34.2, 10, 10);
  TMenuItemList* items = w.Menu();
  ASSERT_NE(items, nullptr);
  EXPECT_FALSE(items->Show());
  EXPECT_EQ(w.NativePopupMenu()->PopupCount, 0);
  TMenuItemList* sub = items->addList(u"file");
  sub->addItem(u"close");
  EXPECT_TRUE(sub->Show());
  EXPECT_EQ(w.NativePopupMenu()->PopupCount, 1);
  EXPECT_EQ(w.NativePopupMenu()->PopupX, 12);
  EXPECT_EQ(w.NativePopupMenu()->PopupY, 34);
  EXPECT_FALSE(fMenu.Items().addList(u"game")->Show());
}

TEST_F(MenuTest, RemovingEntriesFreesTheirNativeItemsAndActions) {
  TMenuItemList* file = fMenu.Items().addList(u"file");
  file->addItem(u"new", u"Ctrl+N", true);
  file->addItem(u"open");
  EXPECT_FALSE(fMenu.Items().TCustomMenuItem::Delete()); // the root list is in no list
  EXPECT_TRUE(file->items(0)->Delete());
  EXPECT_EQ(file->Count(), 1);
  EXPECT_EQ(fWindow.Form.MainMenu().Item(0).Count(), 1);
  fWindow.Form.Key('N', KeyPhase::Down, platform::ui::ScCtrl); // the action is gone
  fWindow.Process();
  EXPECT_EQ(Log(), "");
  EXPECT_THROW(file->items(5), ScriptException);
  fMenu.Items().Clear();
  EXPECT_EQ(fWindow.Form.MainMenu().Count(), 0);
}

} // namespace
} // namespace qev::client
