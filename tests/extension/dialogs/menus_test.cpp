// Pop-up menus: items linked to key-section commands, check items, sub-menus and the chain of
// menu dialogs.
#include "tests/extension/dialogs/dialog_fixture.h"

namespace qev::ext::testing {
namespace {

// Builds the command tables the menu tests resolve against: script commands and actions under Own,
// general commands under Host.Dialogs and one main command. Own is a made-up address that serves
// as a key of the host's maps; no object lies behind it, so it must not be dereferenced.
class Menus : public DialogTest {
protected:
  TSection* Own = reinterpret_cast<TSection*>(0x3000);
  void SetUp() override {
    DialogTest::SetUp();
    Host.Prefixes[Own] = "vd";
    Host.SectionCommands[Own] = {{"QEV_VD_COMMAND_REFRESH", 501}, {"QEV_VD_ACTION_GO", 502}};
    // Two shortcuts for one command, the first padded with spaces, so that the joined text shows
    // both the trimming and the "or": "Ctrl+R or F5".
    Host.CommandShortcuts[501] = {" Ctrl+R ", "F5"};
    Host.SectionCommands[Host.Dialogs] = {{"QEV_SAY", 601}, {"QEV_VD_HELP", 602}};
    Host.SectionCommands[Host.Main] = {{"QEV_MAIN_THING", 40100}};
  }
};

TEST_F(Menus, CommandLinksToTheSectionCommandAndJoinsItsShortcuts) {
  TDialog* dialog = NewDialog();
  TPopupMenu& linked = dialog->addMenu("m")->popupMenu();
  // The section is set before the item is added, so the prefix "vd" is there when the name is
  // built: "refresh" becomes QEV_VD_COMMAND_REFRESH, which the table maps to 501.
  linked.SetSection(Own);
  TMenuCommand* item = linked.addCommand("refresh");
  EXPECT_EQ(item->CommandName, "QEV_VD_COMMAND_REFRESH");
  EXPECT_EQ(item->cmdID, 501);
  EXPECT_EQ(item->ShortcutText, "Ctrl+R or F5");
  EXPECT_EQ(linked.Count(), 1); // a control's menu gets no section menus

  // Without a section there is no prefix, and the resulting name stands in no table, so the item
  // keeps id 0 and an empty shortcut text.
  TPopupMenu& plain = dialog->addMenu("n")->popupMenu();
  TMenuCommand* unlinked = plain.addCommand("refresh");
  EXPECT_EQ(unlinked->CommandName, "QEV_COMMAND_REFRESH");
  EXPECT_EQ(unlinked->cmdID, 0);
  EXPECT_EQ(unlinked->ShortcutText, "");
}

TEST_F(Menus, DialogMenuSectionAddsExecuteWithGeneralAndLeavesScriptCommandsOut) {
  TDialog* dialog = NewDialog();
  dialog->popupMenu().SetSection(Own);
  ASSERT_EQ(dialog->popupMenu().Count(), 1);
  auto* execute = dynamic_cast<TPopupMenu*>(dialog->popupMenu().Items(0));
  ASSERT_NE(execute, nullptr);
  EXPECT_EQ(execute->Name, "execute");
  // "general" holds the two commands of Host.Dialogs, 601 and 602, and comes before the section's
  // own actions.
  auto* general = dynamic_cast<TPopupMenu*>(execute->Items(0));
  ASSERT_NE(general, nullptr);
  EXPECT_EQ(general->Count(), 2);
  ASSERT_EQ(execute->Count(), 2); // general and QEV_VD_ACTION_GO; the script command is left out
  EXPECT_EQ(dynamic_cast<TMenuAction*>(execute->Items(1))->cmdID, 502);

  TDialog* second = NewDialog();
  // Here the section is Host.Dialogs itself, so its two commands sit directly in "execute".
  second->popupMenu().SetSection(Host.Dialogs);
  auto* onlyExecute = dynamic_cast<TPopupMenu*>(second->popupMenu().Items(0));
  ASSERT_NE(onlyExecute, nullptr);
  EXPECT_EQ(onlyExecute->Count(), 2); // no "general" for the dialogs' own section
}

TEST_F(Menus, CheckItemStaysOpenTogglesAndEnterSaysOK) {
  TDialog* dialog = NewDialog("owner");
  dialog->addLabel("x");
  TMenuCommand* item = dialog->popupMenu().addCommand("loop");
  // Setting a state turns the plain command into a check item, which is why its button is spoken
  // with "checked".
  item->SetChecked(true);
  dialog->Show(false);
  Press(vk::Apps);
  EXPECT_EQ(SaidText(), "popup menu | loop\tchecked button 1 of 1");
  Press(vk::Space);
  EXPECT_FALSE(item->Checked());
  EXPECT_EQ(SaidText(), "unchecked loop");
  // The top dialog still has the item focused, which proves that Space toggled it without closing
  // the menu.
  EXPECT_EQ(DialogStack().back()->Focused()->Caption(), "loop");
  Press(vk::Return);
  EXPECT_EQ(SaidText(), "OK"); // the owner comes back silently after a confirmed menu
  EXPECT_EQ(DialogStack().size(), 1u);
}

TEST_F(Menus, SubMenuCancelReturnsAndAnActionClosesTheWholeChain) {
  TDialog* dialog = NewDialog("owner");
  dialog->addLabel("x");
  TPopupMenu* sub = dialog->popupMenu().addSubMenu("tools");
  // A number given as text is taken as the command id itself, so the click runs 40100.
  sub->addAction("40100");
  dialog->Show(false);
  Press(vk::Apps);
  Said();
  Press(vk::Return); // opens the sub-menu
  // The owner, its menu and the sub-menu, each a dialog of its own on the stack.
  EXPECT_EQ(DialogStack().size(), 3u);
  Said();
  Press(vk::Escape);
  EXPECT_EQ(DialogStack().size(), 2u);
  EXPECT_EQ(SaidText(), "tools\tsubmenu button 1 of 1"); // a cancelled menu says nothing more
  Press(vk::Return);
  Said();
  Press(vk::Return); // the action
  EXPECT_EQ(Host.Executed, (std::vector<std::int32_t>{40100}));
  // One action takes two menus off the stack, where Escape took off one.
  ASSERT_EQ(DialogStack().size(), 1u);
  EXPECT_EQ(SaidText(), ""); // the owner comes back without speaking
}

TEST_F(Menus, ActionOfAnUnknownReferenceBeepsInsteadOfRunningCommandZero) {
  TDialog* dialog = NewDialog();
  // The leading underscore is dropped from the stored name, and the failed lookup leaves id 0,
  // which Click must not pass on to the host.
  TMenuAction* action = dialog->popupMenu().addAction("_NO_SUCH_COMMAND");
  EXPECT_EQ(action->CommandId, 0);
  EXPECT_EQ(action->CommandName, "NO_SUCH_COMMAND");
  action->Click();
  EXPECT_EQ(Beeps.Count, 1);
  EXPECT_TRUE(Host.Executed.empty());
}

TEST_F(Menus, ShortcutOfTheMenuSectionClicksItsItem) {
  TDialog* dialog = NewDialog();
  dialog->addLabel("x");
  dialog->popupMenu().SetSection(Own);
  int clicks = 0;
  dialog->popupMenu().addCommand("refresh", [&](TObject*) { ++clicks; });
  // The accelerator leads to 501, the id the "refresh" item got from its section, so the key
  // reaches the item although the menu is not opened.
  Host.Accelerators[Own]['R' | 0x10000] = 501;
  dialog->Show(false);
  Press('R', {vk::Control});
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(DialogStack().size(), 1u);
}

TEST_F(Menus, LinkedCommandRunOutsideATranslationClicksTheItem) {
  TDialog* dialog = NewDialog();
  dialog->addLabel("x");
  dialog->popupMenu().SetSection(Own);
  int clicks = 0;
  dialog->popupMenu().addCommand("refresh", [&](TObject*) { ++clicks; });
  dialog->Show(false);
  MenuAccelerators().LinkedAction = true;
  // 501 finds the item linked to it and uses up the LinkedAction flag; 999 belongs to no item and
  // changes nothing.
  ClickMenuCommand(501);
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(MenuAccelerators().LinkedAction);
  ClickMenuCommand(999);
  EXPECT_EQ(clicks, 1);
}

TEST_F(Menus, FreeingAnItemUnlinksItsButtonAndTheButtonUnlinksTheItem) {
  TDialog* dialog = NewDialog();
  dialog->addLabel("x");
  TMenuCommand* item = dialog->popupMenu().addCommand("a");
  dialog->Show(false);
  Press(vk::Apps);
  ASSERT_NE(item->LinkedButton, nullptr);
  Press(vk::Escape);
  EXPECT_EQ(item->LinkedButton, nullptr);
  Press(vk::Apps);
  // The button belongs to the open menu dialog, so it outlives the item that Clear frees. After
  // Clear, item dangles and only button may be read.
  TControl* button = item->LinkedButton;
  ASSERT_NE(button, nullptr);
  dialog->popupMenu().Clear();
  EXPECT_EQ(button->LinkedEntry, nullptr);
  // Closing the menu now has to work with a button whose entry is already gone.
  Press(vk::Escape);
}

} // namespace
} // namespace qev::ext::testing
