// Menus: translated captions stripped of their list's caption, action captions with their
// shortcut at the root only, hot keys under global atoms and their routing from any client
// window, check marks, Show, Update and clicks that run after the current event.
#include "client/cross_controls/cc.menus.h"

#include "tests/client/cross_controls/toolkit_stubs.h"

#include "client/scripter/htscriptparse.h"
#include "common/utf.h"
#include "platform/ui/shortcuts.h"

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

TEST_F(MenuTest, GlobalKeysAreRegisteredUnderAtomsAndReachTheMainWindowFromAnyClientWindow) {
  fWindow.HotKeys.OnHotKey = [&](uint16_t atom) { fMenu.ApplyHotKey(atom); };
  TMenuItem* item = fMenu.Items().addList(u"file")->addItem(u"play", u"Ctrl+Alt+P", false, true);
  item->onClick = fClicked;
  ASSERT_NE(item->Atom(), 0);
  EXPECT_EQ(fWindow.HotKeys.Atoms().Name(item->Atom()), "play_Partitioning");
  const int keys = platform::ui::ScCtrl | platform::ui::ScAlt | 'P';
  EXPECT_TRUE(fWindow.HotKeys.Registry().Taken(keys));

  platform::ui::Form other; // another window of the client
  fWindow.HotKeys.Attach(other);
  other.Key('P', KeyPhase::Down, platform::ui::ScCtrl | platform::ui::ScAlt);
  fWindow.Process(); // the report reaches the main window
  fWindow.Process(); // the queued click runs
  EXPECT_EQ(Log(), "click ");

  fMenu.Items().addItem(u"plain")->onClick = fClicked; // a command without a hot key (atom 0)
  EXPECT_FALSE(fMenu.ApplyHotKey(0));
  fWindow.Process();
  EXPECT_EQ(Log(), "click ");
  const uint16_t atom = item->Atom();
  item->Delete();
  EXPECT_FALSE(fWindow.HotKeys.Registry().Taken(keys));
  EXPECT_EQ(fWindow.HotKeys.Atoms().Name(atom), "");
}

TEST_F(MenuTest, ACombinationAlreadyTakenIsRefused) {
  const int keys = platform::ui::ScCtrl | 'Q';
  ASSERT_TRUE(fWindow.HotKeys.Registry().Register(1, 1, keys, [] {}));
  TMenuItem* item = fMenu.Items().addItem(u"quit", u"Ctrl+Q", false, true);
  EXPECT_EQ(item->Atom(), 0);
  EXPECT_EQ(fWindow.HotKeys.Atoms().Count(), 0u);
  EXPECT_EQ(item->NativeItem()->ShortCut, keys); // the menu's own shortcut still works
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
