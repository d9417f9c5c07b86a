// What each control says of itself, what a click does and how it takes the value keys.
#include "extension/host/profiles.h"
#include "tests/extension/dialogs/dialog_fixture.h"

namespace qev::ext::testing {
namespace {

using Controls = DialogTest;

TEST_F(Controls, DescriptionPerClassWithAndWithoutTypeWords) {
  TDialog* dialog = NewDialog();
  dialog->addLabel("volume_help");
  TButton* button = dialog->addButton("apply");
  button->shortCut = "Ctrl+S";
  dialog->addMenu("more");
  dialog->addEdit("title", "Drums");
  dialog->addCheckbox("mute", false);
  dialog->addListBox("mode", {"normal", "solo_in_place=2"}, 1);
  dialog->addSlider("level", 3);
  struct Case {
    int Index;
    std::string WithTypes;
    std::string WithoutTypes;
  };
  // Index follows the order of the add calls above. The list starts at index 1, hence "2 of 2",
  // and "solo_in_place=2" is read without its "=2" and with blanks for underscores.
  const Case cases[] = {
      {0, "volume help", "volume help"},
      {1, "apply (Ctrl+S) button", "apply (Ctrl+S)"},
      {2, "more popup menu", "more"},
      {3, "title editctrl: Drums", "title : Drums"},
      {4, "mute checkbox: off", "mute : off"},
      {5, "mode list: solo in place 2 of 2", "mode : solo in place 2 of 2"},
      {6, "level slider: 3", "level : 3"},
  };
  // No profile exists during this first pass, and the type words are spoken.
  for (const Case& c : cases) {
    EXPECT_EQ(dialog->Controls(c.Index)->Desc(), c.WithTypes);
  }
  profile = std::make_unique<TProfile>();
  profile->Sections("virtual_dialogs").SetParams("speak_type_control", false);
  for (const Case& c : cases) {
    EXPECT_EQ(dialog->Controls(c.Index)->Desc(), c.WithoutTypes);
  }
  // The profile is a global that the fixture's TearDown doesn't reset; left in place, it would
  // keep the type words off for later tests in the same process.
  profile.reset();
}

TEST_F(Controls, CaptionFallsBackToTheLanguageTextOfTheName) {
  TDialog* dialog = NewDialog();
  TLabel* label = dialog->addLabel("no_such_key_here");
  EXPECT_EQ(label->Caption(), "no such key here");
  label->SetCaption("Explicit");
  EXPECT_EQ(label->Desc(), "Explicit");
}

TEST_F(Controls, LinkButtonOpensTheAddressAndRunsNoEvent) {
  Event("never");
  TDialog* dialog = NewDialog();
  // The scheme in capitals still counts as an address: LinkUrl keeps the text unchanged and
  // OnClick stays empty.
  TButton* link = dialog->addButton("site", "HTTPS://example.org/help");
  EXPECT_EQ(link->LinkUrl, "HTTPS://example.org/help");
  EXPECT_FALSE(link->OnClick);
  dialog->Show(false);
  Press(vk::Return);
  EXPECT_EQ(Beeps.Opened, (std::vector<std::string>{"HTTPS://example.org/help"}));
  EXPECT_TRUE(Runs.empty());
  EXPECT_EQ(DialogStack().size(), 1u); // a link does not close unless asked to
}

TEST_F(Controls, CheckboxTogglesOnSpaceAndArrowsAndDescribesOnPageUp) {
  // Value 1 is "vertical" in the names registered by the fixture; with it Left changes the
  // checkbox, while the list tests keep the default 0 and use Up and Down.
  SetSetting("navigation_arrow", std::int32_t{1});
  Event("clicked");
  TDialog* dialog = NewDialog();
  TCheckbox* box = dialog->addCheckbox("mute", false, "clicked");
  dialog->Show(false);
  // Discards what opening the dialog spoke, so the next SaidText holds only the answer to the key.
  Said();
  Press(vk::Space);
  EXPECT_TRUE(box->Checked);
  EXPECT_EQ(SaidText(), "on");
  Press(vk::Left);
  EXPECT_FALSE(box->Checked);
  Press(vk::Prior);
  EXPECT_FALSE(box->Checked);
  // Nothing was collected since Space, so Left's "off" and Page Up's description come together,
  // joined by " | ".
  EXPECT_EQ(SaidText(), "off | mute checkbox: off");
  // Space and Left each ran the event; Page Up only described the control and added no run.
  EXPECT_EQ(Runs.size(), 2u);
}

TEST_F(Controls, ListBoxStepsClampsAndBeepsAtItsEdges) {
  TDialog* dialog = NewDialog();
  TListBox* list = dialog->addListBox("mode", {"a", "b", "c"}, 2);
  std::vector<int> changes;
  list->OnChanged = [&](TObject*) { changes.push_back(list->ItemIndex()); };
  dialog->Show(false);
  Said();
  // The list already stands on its last item, so Down beeps, repeats the item with its position
  // and raises no change.
  Press(vk::Down);
  EXPECT_EQ(Beeps.Count, 1);
  EXPECT_EQ(SaidText(), "c 3 of 3");
  Press(vk::Up);
  EXPECT_EQ(SaidText(), "b");
  Press(vk::Prior); // forward, as lists have always paged
  EXPECT_EQ(list->ItemIndex(), 2);
  Press(vk::Home);
  EXPECT_EQ(list->ItemIndex(), 0);
  // Up went from 2 to 1, Page Up from 1 to 2 and Home from 2 to 0. The Down at the edge left no
  // entry.
  EXPECT_EQ(changes, (std::vector<int>{1, 2, 0}));
  Said();
  list->sayPos = false;
  // Home on the first item moves nothing but still speaks it, now without "1 of 3" because sayPos
  // is off.
  Press(vk::Home);
  EXPECT_EQ(SaidText(), "a");
  // Valid indexes here are 0 to 2. An index outside is refused with false and the selection stays,
  // rather than being clamped.
  EXPECT_FALSE(list->SetItemIndex(3));
  EXPECT_FALSE(list->SetItemIndex(-2));
  EXPECT_EQ(list->ItemIndex(), 0);
}

TEST_F(Controls, EmptyListBoxBeepsOnEveryValueKeyAndOutOfRangeStartSelectsNothing) {
  TDialog* dialog = NewDialog();
  TListBox* list = dialog->addListBox("mode", {}, 4);
  // Start index 4 has no item to select, so the index becomes -1, which GetValueStr words as
  // "noselected".
  EXPECT_EQ(list->ItemIndex(), -1);
  dialog->Show(false);
  Press(vk::Down);
  Press(vk::End);
  EXPECT_EQ(Beeps.Count, 2);
  EXPECT_EQ(list->GetValueStr(true), "noselected");
}

TEST_F(Controls, EditTakesTheValueFromReapersInputBox) {
  TDialog* dialog = NewDialog();
  TEdit* edit = dialog->addEdit("title", "old");
  int changed = 0;
  edit->onChanged = [&](TObject*) { ++changed; };
  // Setting the value it already holds raises no change; only the different text below does.
  edit->SetValue("old");
  EXPECT_EQ(changed, 0);
  edit->SetValue("new");
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(edit->Desc(), "title editctrl: new");
}

TEST_F(Controls, ReadOnlyControlSaysSoAndClickWithCloseConfirms) {
  TDialog* dialog = NewDialog();
  TSlider* slider = dialog->addSlider("level", 3);
  slider->readOnly = true;
  dialog->Show(false);
  Said();
  Press(vk::Up);
  EXPECT_EQ(slider->Value(), 3);
  // The text is looked up in its number form for 0; with no language loaded it reads as the key
  // and that number.
  EXPECT_EQ(SaidText(), "read only 0");
  // Read-only blocks the value keys but not the click: Space on the same slider still closes the
  // dialog.
  slider->CloseDialogOnClick = true;
  Press(vk::Space);
  EXPECT_TRUE(DialogStack().empty());
}

} // namespace
} // namespace qev::ext::testing

namespace qev::ext::testing {
namespace {

TEST_F(Controls, ClickHandlerThatClosesTheDialogItselfIsSafe) {
  TDialog* dialog = NewDialog();
  TButton* button = dialog->addButton("done");
  button->CloseDialogOnClick = true;
  // A single Return asks twice for the same dialog to close, once from this handler and once
  // through CloseDialogOnClick, while the button is still handling its click.
  button->OnClick = [dialog](TObject*) { dialog->Cancel(); };
  dialog->Show(false);
  Press(vk::Return);
  EXPECT_TRUE(DialogStack().empty());
}

} // namespace
} // namespace qev::ext::testing
