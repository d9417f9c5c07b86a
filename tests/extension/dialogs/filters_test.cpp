// Type-ahead search, filter levels over the descriptions and presets in the settings file.
#include "tests/extension/dialogs/dialog_fixture.h"

namespace qev::ext::testing {
namespace {

// These tests cover two ways of finding a control by its caption. Plain letters move the focus to
// a matching control, while Shift with a letter starts a filter that hides the controls not
// matching. Filters stack up as levels, can be inverted or cancelled, and can be stored as presets
// in the dialog's settings file. The helpers build a dialog from captions, type a filter and list
// what is still visible, so a test reads as a series of filter steps and the captions left after
// each.
class Filters : public DialogTest {
protected:
  // All labels share the name "l", so a match can come only from the caption. The dialog name is
  // fixed, so a second call in the same test finds the settings the first one saved.
  TDialog* Named(const std::vector<std::string>& captions, bool filter = false) {
    TDialog* dialog = NewDialog("filtered");
    dialog->SetFilter(filter);
    for (const std::string& caption : captions) {
      dialog->addLabel("l")->SetCaption(caption);
    }
    dialog->Show(false);
    Said();
    return dialog;
  }
  // Hidden controls stay in the dialog and keep their index; a filter changes only Visible. The
  // result follows the order of the controls.
  std::vector<std::string> VisibleCaptions(const TDialog& dialog) {
    std::vector<std::string> shown;
    for (int i = 0; i < dialog.countControls(); ++i) {
      if (dialog.Controls(i)->Visible) {
        shown.push_back(dialog.Controls(i)->Caption());
      }
    }
    return shown;
  }
  void TypeFilter(const std::string& text) {
    // Turns the first letter into its virtual key code, 'd' into 'D' for instance, and presses it
    // with Shift to start a new filter level. The text must therefore be non-empty and begin with
    // a lowercase Latin letter.
    Press(text[0] - 'a' + 'A', {vk::Shift});
    Type(text.substr(1));
    Press(vk::Return);
  }
};

// The search begins after the focused control. From "Volume", the "s" finds "Send", and "se" then
// moves on to "Settings", although "Send" matches as well. After 600 ms the typed text has
// expired, so "s" is a new search that wraps round to "Send".
TEST_F(Filters, TypeAheadWithinHalfASecondExtendsTheSearch) {
  TDialog* dialog = Named({"Volume", "Send", "Pan", "Settings"});
  Type("se");
  EXPECT_EQ(dialog->Focused()->Caption(), "Settings");
  Sim.Clock().Advance(600ms);
  Type("s");
  EXPECT_EQ(dialog->Focused()->Caption(), "Send");
  Sim.Clock().Advance(100ms);
  Type("s"); // the same letter again: the next one starting with it
  EXPECT_EQ(dialog->Focused()->Caption(), "Settings");
}

// The second "b" wraps round to "Beta" itself, which counts as a match and stays silent. The "z"
// finds nothing, so it beeps, leaves the focus alone and ends the typing.
TEST_F(Filters, SingleMatchKeepsTheFocusWithoutBeepAndNoMatchBeeps) {
  TDialog* dialog = Named({"Alpha", "Beta", "Gamma"});
  Type("b");
  Type("b");
  EXPECT_EQ(dialog->Focused()->Caption(), "Beta");
  EXPECT_EQ(Beeps.Count, 0);
  Sim.Clock().Advance(1s);
  Type("z");
  EXPECT_EQ(dialog->Focused()->Caption(), "Beta");
  EXPECT_EQ(Beeps.Count, 1);
  EXPECT_EQ(dialog->TypingMode, 0);
}

TEST_F(Filters, CyrillicCaptionsMatchWhateverTheCase) {
  TDialog* dialog = Named({"Один", "Громкость", "Панорама"});
  dialog->TypedCharacter("г", false, false, false);
  EXPECT_EQ(dialog->Focused()->Caption(), "Громкость");
  dialog->TypedCharacter("Р", false, false, false);
  // The typed text keeps the case it was entered in; case is ignored only when comparing with the
  // captions.
  EXPECT_EQ(dialog->TypedText, "гР");
  EXPECT_EQ(dialog->Focused()->Caption(), "Громкость");
}

// Keys type what the user's layout gives them (a Russian layout here: U is "г", H is "р"), and
// the US table only where the system gives no text.
TEST_F(Filters, KeysTypeTheTextOfTheKeyboardLayout) {
  Sim.System().SetKeyboardLayout({{{'U', false}, "г"}, {{'H', false}, "р"}, {{'U', true}, "Г"}});
  TDialog* dialog = Named({"Один", "Громкость", "Gain", "Панорама"});
  Press('U');
  EXPECT_EQ(dialog->Focused()->Caption(), "Громкость");
  Press('H');
  EXPECT_EQ(dialog->TypedText, "гр");
  // Lets the Cyrillic text expire, so that G begins a new search and is not appended to it.
  Sim.Clock().Advance(1s);
  Press('G'); // the layout gives nothing for G: the US letter
  EXPECT_EQ(dialog->Focused()->Caption(), "Gain");
  EXPECT_EQ(KeyText('U', true), "Г");
  // The layout has no entry for this key, so the shifted character comes from the US table.
  EXPECT_EQ(KeyText(0xBA, true), ":");
}

TEST_F(Filters, AltLetterSearchesTheFocusedListBox) {
  TDialog* dialog = NewDialog();
  TListBox* list = dialog->addListBox("mode", {"normal", "mono", "stereo", "mid_side"}, 0);
  dialog->Show(false);
  Said();
  Down(vk::Menu); // held through both letters: a modifier pressed alone ends the typing
  Press('M');
  EXPECT_EQ(list->ItemIndex(), 1);
  Press('I');
  Up(vk::Menu);
  EXPECT_EQ(list->ItemIndex(), 3);
  EXPECT_EQ(SaidText(), "mono 2 of 4 | mid side 4 of 4");
}

TEST_F(Filters, LevelsInversionAndCancel) {
  TDialog* dialog = Named({"Drum bus", "Bass", "Drum room", "Vocals"}, true);
  TypeFilter("drum");
  EXPECT_EQ(VisibleCaptions(*dialog), (std::vector<std::string>{"Drum bus", "Drum room"}));
  EXPECT_EQ(dialog->FilterSteps(), (std::vector<std::string>{"drum"}));
  TypeFilter("room");
  EXPECT_EQ(VisibleCaptions(*dialog), (std::vector<std::string>{"Drum room"}));
  // With false, only the last level is inverted: captions with "drum" but without "room". The
  // whole result is not flipped, so "Bass" and "Vocals" stay hidden.
  dialog->invertFilter(false);
  EXPECT_EQ(VisibleCaptions(*dialog), (std::vector<std::string>{"Drum bus"}));
  dialog->invertFilter(false); // again: the inversion goes
  EXPECT_EQ(VisibleCaptions(*dialog), (std::vector<std::string>{"Drum room"}));
  dialog->invertFilter(true); // every filterable control flips at that point of the levels
  EXPECT_EQ(VisibleCaptions(*dialog), (std::vector<std::string>{"Drum bus", "Bass", "Vocals"}));
  // The inversion of everything counts as a step of its own. The first cancel removes it, and the
  // next two remove "room" and "drum".
  dialog->cancelFilter(false);
  EXPECT_EQ(VisibleCaptions(*dialog), (std::vector<std::string>{"Drum room"}));
  dialog->cancelFilter(false);
  dialog->cancelFilter(false);
  EXPECT_EQ(VisibleCaptions(*dialog).size(), 4u);
  EXPECT_TRUE(dialog->FilterSteps().empty());
  Said();
  dialog->cancelFilter(true);
  EXPECT_EQ(SaidText(), "no filter");
}

TEST_F(Filters, FilterWithNoMatchesBeepsOnLettersAndFocusIsRepaired) {
  TDialog* dialog = Named({"Alpha", "Beta"}, true);
  TypeFilter("zz");
  EXPECT_EQ(VisibleCaptions(*dialog).size(), 0u);
  // The focus cannot stay on a hidden control, so with none visible there is no focused control.
  EXPECT_EQ(dialog->Focused(), nullptr);
  const int beeps = Beeps.Count;
  Press('A');
  EXPECT_EQ(Beeps.Count, beeps + 1);
}

TEST_F(Filters, PresetsAreSavedByDisplayNameChosenAgainAndOffRemovesTheFilter) {
  TDialog* dialog = Named({"Drum bus", "Bass", "Drum room"}, true);
  TypeFilter("drum");
  // The answer has to be queued before addFilter, which asks for the name while it runs.
  Reaper->QueueUserInputsAnswer("My Drums");
  dialog->addFilter();
  TConfigManager& config = *dialog->Config();
  EXPECT_EQ(ValueAsString(config.Sections("main").GetParams("filters")), "my_drums");
  // The key is the lowercase name with underscores. The value holds the display name first and
  // then the filter text.
  EXPECT_EQ(ValueAsString(config.Sections("filters").GetParams("my_drums")), "My Drums|drum");
  EXPECT_EQ(ValueAsInt(config.Sections("main").GetParams("filterindex")), 0);
  Press(vk::Return);

  TDialog* again = Named({"Drum bus", "Bass", "Drum room"}, true);
  EXPECT_EQ(VisibleCaptions(*again), (std::vector<std::string>{"Drum bus", "Drum room"}));
  EXPECT_EQ(again->PresetName(), "My Drums");
  again->manageFilters();
  TDialog* manager = DialogStack().back();
  ASSERT_EQ(manager->Name(), "manage_filters");
  auto* presets = dynamic_cast<TListBox*>(manager->findControl("presets"));
  ASSERT_NE(presets, nullptr);
  EXPECT_EQ(presets->Items, (std::vector<std::string>{"off", "My Drums"}));
  // "off" takes the first place in the list, so item 1 is the preset with filterindex 0.
  EXPECT_EQ(presets->ItemIndex(), 1);
  presets->SetItemIndex(0);
  manager->Close();
  // Closing the manager applies the choice to the dialog below: "off" shows all three controls and
  // stores -1.
  EXPECT_EQ(VisibleCaptions(*again).size(), 3u);
  EXPECT_EQ(ValueAsInt(again->Config()->Sections("main").GetParams("filterindex")), -1);
}

TEST_F(Filters, DuplicateAndEmptyPresetNamesAreAskedAgain) {
  TDialog* dialog = Named({"Drum bus", "Bass"}, true);
  TypeFilter("drum");
  Reaper->QueueUserInputsAnswer("Drums");
  dialog->addFilter();
  // The three answers are used in turn. " = " counts as empty and "drums" collides with the stored
  // "Drums", so each brings up a message box before "Other" is accepted.
  Reaper->QueueUserInputsAnswer(" = ");
  Reaper->QueueUserInputsAnswer("drums");
  Reaper->QueueUserInputsAnswer("Other");
  dialog->addFilter();
  const auto boxes = Sim.System().MessageBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(ValueAsString(dialog->Config()->Sections("main").GetParams("filters")), "drums|other");
}

TEST_F(Filters, DeletingAPresetKeepsTheAppliedIndexOnItsPreset) {
  TDialog* dialog = Named({"Drum bus", "Bass", "Vocals"}, true);
  for (const char* name : {"First", "Second", "Third"}) {
    TypeFilter("b");
    Reaper->QueueUserInputsAnswer(name);
    dialog->addFilter();
    // Clears the filter, so the next preset starts from no levels instead of adding to the
    // previous one.
    dialog->cancelFilter(true);
  }
  TConfigSection& main = dialog->Config()->Sections("main");
  main.SetParams("filterindex", std::int32_t{2}); // "Third" applied
  dialog->manageFilters();
  TDialog* manager = DialogStack().back();
  auto* presets = dynamic_cast<TListBox*>(manager->findControl("presets"));
  presets->SetItemIndex(1);
  dynamic_cast<TButton*>(manager->findControl("delete"))->Click();
  // Removing "First" shifts the rest down by one, so the applied index goes from 2 to 1 and still
  // means "Third".
  EXPECT_EQ(ValueAsString(main.GetParams("filters")), "second|third");
  EXPECT_EQ(ValueAsInt(main.GetParams("filterindex")), 1);
  // The list is now off, Second, Third, so this deletes the applied preset itself and the index
  // becomes -1.
  presets->SetItemIndex(2);
  dynamic_cast<TButton*>(manager->findControl("delete"))->Click();
  EXPECT_EQ(ValueAsInt(main.GetParams("filterindex")), -1);
  EXPECT_EQ(presets->Items, (std::vector<std::string>{"off", "Second"}));
  manager->Cancel();
}

TEST_F(Filters, AddFilterWithoutSettingsFileSaysThereIsNoPreset) {
  TDialog* dialog = NewDialog(""); // unnamed: no settings file
  dialog->SetFilter(true);
  dialog->addLabel("l")->SetCaption("Drum");
  dialog->Show(false);
  TypeFilter("drum");
  Said();
  dialog->addFilter();
  EXPECT_EQ(SaidText(), "no preset");
  dialog->manageFilters();
  // The preset manager has nothing to work on without a settings file, so no second dialog opens.
  EXPECT_EQ(DialogStack().size(), 1u);
}

} // namespace
} // namespace qev::ext::testing
