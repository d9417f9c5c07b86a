// The settings dialog over the command system: a section of a settings manager as a virtual
// dialog whose controls change the settings at once, cancelling that reads the file back, and OK
// that asks before the extension or the screen reader goes off and merges a newly chosen keymap.
#include "extension/commands/reacommands.configdialog.h"
#include "extension/dialogs/virtcontrols.dialog.h"
#include "extension/host/profiles.h"
#include "extension/model/ureaper.h"
#include "platform/files.h"
#include "sim/reaper/sim_actions.h"
#include "tests/extension/commands/command_model_fixture.h"

#include <string>
#include <vector>

namespace qev::ext::testing {
namespace {

// Each test opens a section with Show, works the dialog through its controls or through injected
// keys, ends it with Close for OK or Cancel for undo, and then checks parameters, message boxes,
// speech and files. Tests on a local manager look at the dialog alone, while those on the global
// conf also reach the running extension, the screen reader, the language and REAPER's key
// bindings. The base fixture lays out its files before the command model starts, and derived
// fixtures add theirs in constructors, which run before SetUp. Dialog stack, restart flag and
// published algorithms are shared state, so a test that alters them has to put them back or leave
// that to TearDown.
constexpr int VkTab = 0x09, VkEscape = 0x1B, VkSpace = 0x20, VkDown = 0x28;

class SettingsDialog : public CommandModel {
protected:
  // Set in the constructor so that the path is in place before SetUp runs; the keymap tests look
  // for reaper-kb.ini in this folder.
  SettingsDialog() { ReaperOptions.ResourcePath = Folder.Path("reaper"); }

  // Order matters: the files are on disk before the base SetUp and the loads after it, and the
  // dialog is connected only once the settings are loaded.
  void SetUp() override {
    TDirs.Base = Folder.Path("base");
    // Keymaps offered: 0 the local one, 1 advanced, 2 basic.
    Folder.Write("base/keymaps/advanced/reaper-kb.ini", "KEY 1 112 40001 0\r\n");
    // Each keymap holds one KEY line of its own, so the text of the resulting reaper-kb.ini tells
    // which keymap was applied: 113 with 40002 means basic, index 2.
    Folder.Write("base/keymaps/basic/reaper-kb.ini", "KEY 1 113 40002 0\r\n");
    // The fixture's extra text follows the [main] lines directly, so it has to begin with a
    // section header of its own or it would extend [main].
    Folder.Write("configurations/qev.ini",
                 "[main]\r\nscreenreader_mode=com_interfaces\r\n" + fQevIni);
    CommandModel::SetUp();
    lang->LoadList();
    TSectionCommon::LoadSettings(*Reaper->PluginInfo());
    ConnectSettingsDialog();
    // Injected keys need a focused window to go to, so one is created and focused before the
    // keyboard hook is installed.
    Window = Sim.System().CreateWindowOfClass("REAPERTrackListWindow", "tracks", {});
    Sim.System().SetFocus(Window);
    InstallKeyboardHook();
    // The settings open only once algorithms are compiled.
    Publish();
  }

  // Open dialogs are cancelled while the dialog system is still connected. The restart flag
  // outlives a test, and left set it would keep the settings from opening in the next one.
  void TearDown() override {
    CancelAllDialogs();
    DisconnectSettingsDialog();
    reaper::SetNeedToRestart(false);
    CommandModel::TearDown();
  }

  // Null means that no dialog is open, which is how the tests check that one has closed.
  static TDialog* Top() { return DialogStack().empty() ? nullptr : DialogStack().back(); }
  // Gives null when no dialog is open and also when the control is not a T, so a null check on the
  // result tests the control's kind as well as its presence.
  template <class T> static T* Control(const std::string& name) {
    TControl* control = Top() != nullptr ? Top()->findControl(name) : nullptr;
    return dynamic_cast<T*>(control);
  }
  static TConfigSection& MainSettings() { return conf->Sections("main"); }
  // Also used for booleans, which read as 0 or 1.
  static std::int32_t MainInt(const std::string& name) {
    return ValueAsInt(MainSettings().GetParams(name));
  }

  // Sends key down and key up, then drains the simulated system, so the effects of the key can be
  // checked as soon as this returns.
  void Press(int key) {
    Sim.System().InjectKey(key, true);
    Sim.System().InjectKey(key, false);
    Sim.System().RunUntilIdle();
  }
  // What was spoken since the last call, the texts joined by "|".
  std::string Said() {
    // Speech may arrive late, so the wait comes before the texts are read. Every text gets a
    // closing bar, the last one too: "a" and "b" give "a|b|". Clearing the list afterwards lets a
    // test call this just to discard what was said so far.
    Wait(300ms);
    std::string text;
    for (const std::string& line : Spoken) {
      text += Trim(line) + "|";
    }
    Spoken.clear();
    return text;
  }
  // The record is never cleared here, so tests take its size before an action and compare it
  // afterwards instead of expecting a fixed number.
  std::vector<platform::RecordedMessageBox> Boxes() { return Sim.System().MessageBoxes(); }

  platform::Hwnd Window = nullptr;
  // More of qev.ini, set by a fixture's constructor.
  std::string fQevIni;
};

TEST_F(SettingsDialog, EachVisibleParameterGetsAControlOfItsKindUnderTheOfferedSections) {
  TConfigManager mine("mine");
  TConfigSection& a = mine.Sections("a");
  // The last argument is the visibility: "secret" below passes false and gets no control.
  a.RegisterParam("flag", cpBool, true, true);
  TConfigParam& count = a.RegisterParam("count", cpInt, std::int32_t{7}, true);
  count.Min = -5;
  count.Max = 20;
  // No Min or Max is set for this one, yet its slider is expected to run from 50 to 1000, unlike
  // "count", whose slider takes the limits given here.
  a.RegisterParam("keychain_mls", cpUint, std::uint32_t{300}, true);
  a.RegisterParam("name", cpStr, std::string("abc"), true);
  a.RegisterParam("choice", cpEnum, std::int32_t{1}, true).addEnums({"first", "second"});
  a.RegisterParam("ratio", cpFloat, 0.5, true);
  a.RegisterParam("secret", cpBool, false, false);
  mine.Sections("hidden").RegisterParam("x", cpBool, false, false);
  // A visible real number has no control, but its section is offered.
  mine.Sections("ratios").RegisterParam("r", cpFloat, 1.0, true);
  mine.Sections("unlisted").RegisterParam("y", cpBool, false, true);
  mine.Sections("unlisted").Settings = false;

  // The section was registered as "a", so this also checks that the name is found regardless of
  // case.
  mine.Show("A");
  TDialog* dialog = Top();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(mine.SettingsDialog, dialog);
  EXPECT_EQ(dialog->Name(), "a");
  EXPECT_EQ(dialog->Caption(), "a - configuration - title");
  // The section list plus flag, count, keychain_mls, name and choice make six; the real number
  // "ratio" and the hidden "secret" add none.
  ASSERT_EQ(dialog->countControls(), 6);
  auto* sections = dynamic_cast<TListBox*>(dialog->Controls(0));
  ASSERT_NE(sections, nullptr);
  EXPECT_EQ(sections->Name(), "section");
  // Two of the four sections are left out: "hidden" has no visible parameter, and "unlisted" has a
  // visible one but its Settings switch is off.
  EXPECT_EQ(sections->Items, (std::vector<std::string>{"a", "ratios"}));
  EXPECT_EQ(sections->ItemIndex(), 0);
  EXPECT_EQ(dialog->Focused(), sections);
  EXPECT_EQ(dialog->Controls(1)->Name(), "flag");
  EXPECT_TRUE(Control<TCheckbox>("flag")->Checked);
  EXPECT_EQ(Control<TCheckbox>("flag")->Caption(), "flag");
  // The control carries the address of its parameter as an integer, so the parameter has to stay
  // at that address while the dialog is open.
  EXPECT_EQ(Control<TCheckbox>("flag")->Data,
            TVariantData(
                static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(a.ParamByName("flag")))));
  const auto* slider = Control<TSlider>("count");
  ASSERT_NE(slider, nullptr);
  EXPECT_EQ(std::vector<double>({slider->Value(), slider->minValue, slider->maxValue}),
            std::vector<double>({7, -5, 20}));
  slider = Control<TSlider>("keychain_mls");
  ASSERT_NE(slider, nullptr);
  EXPECT_EQ(std::vector<double>({slider->Value(), slider->minValue, slider->maxValue}),
            std::vector<double>({300, 50, 1000}));
  ASSERT_NE(Control<TEdit>("name"), nullptr);
  EXPECT_EQ(Control<TEdit>("name")->Value(), "abc");
  ASSERT_NE(Control<TListBox>("choice"), nullptr);
  EXPECT_EQ(Control<TListBox>("choice")->Items, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(Control<TListBox>("choice")->ItemIndex(), 1);
  EXPECT_NE(Said().find("a - configuration - title"), std::string::npos);

  // A section whose parameters are all hidden is not offered; shown directly, the same dialog
  // holds the list alone, with nothing chosen.
  mine.Show("hidden");
  ASSERT_EQ(Top(), dialog);
  ASSERT_EQ(dialog->countControls(), 1);
  EXPECT_EQ(dynamic_cast<TListBox*>(dialog->Controls(0))->ItemIndex(), -1);
  // Ending the dialog also clears the manager's pointer to it, so no pointer to a closed dialog
  // stays behind.
  dialog->Cancel();
  EXPECT_EQ(mine.SettingsDialog, nullptr);
}

TEST_F(SettingsDialog, AScriptsOwnDialogGetsTheControlsAsAGroupAndNothingElse) {
  TConfigManager mine("mine");
  mine.Sections("a").RegisterParam("flag", cpBool, true, true);
  mine.Sections("a").RegisterParam("hidden", cpBool, true, false);
  std::vector<TDialog*> told;
  mine.OnDialog = [&](TDialog* dialog) { told.push_back(dialog); };
  TDialog* own = TDialog::Create(nullptr, "own");
  // The label takes index 0, so the section's controls are expected to be appended after what the
  // script has already put in.
  own->addLabel("first");
  own->Show(false);
  const TControl* focused = own->Focused();
  mine.Sections("a").Show(false, own);
  // The label and "flag" make two: no section list is added, and the hidden parameter gets no
  // control here either.
  ASSERT_EQ(own->countControls(), 2);
  EXPECT_EQ(own->Controls(1)->Name(), "flag");
  EXPECT_EQ(own->Controls(1)->Group, "a");
  EXPECT_EQ(own->Name(), "own");
  EXPECT_EQ(own->Focused(), focused);
  EXPECT_EQ(mine.SettingsDialog, nullptr);
  // The event gets the manager's settings dialog, which is none here.
  EXPECT_EQ(told, std::vector<TDialog*>{nullptr});
  // The parameter starts as true, so one click makes it false at once; closing the script's dialog
  // must then leave that value alone.
  Control<TCheckbox>("flag")->Click();
  EXPECT_FALSE(ValueAsBool(mine.Sections("a").GetParams("flag")));
  own->Close();
  EXPECT_FALSE(ValueAsBool(mine.Sections("a").GetParams("flag")));
}

// Only TConfigManager.Show takes the values OK compares with; a section shown directly compares
// with those of the manager's last Show.
TEST_F(SettingsDialog, ASectionShownDirectlyComparesWithTheManagersLastShow) {
  // This Show records "enabled" as on. It is then set to off before the section is shown directly,
  // so OK compares on with off and asks, although nothing was changed in the second dialog. Had
  // the direct Show taken new values, both would be off and no question would come.
  conf->Show();
  Top()->Cancel();
  MainSettings().SetParams("enabled", false);
  conf->Sections("main").Show();
  const size_t asked = Boxes().size();
  // The box is answered while Close runs, so the answer has to be queued before it.
  Sim.System().QueueMessageBoxAnswer(platform::IdNo);
  Top()->Close();
  ASSERT_EQ(Boxes().size(), asked + 1);
  EXPECT_EQ(Boxes().back().text, "really disable extension");
  EXPECT_EQ(MainInt("enabled"), 1);
}

TEST_F(SettingsDialog, NothingToShowOnlyBeeps) {
  TConfigManager mine("mine");
  mine.Sections("some").RegisterParam("x", cpBool, false, true);
  (void)mine.Sections("empty");
  struct Case {
    const char* Section;
    bool Compiled;
  };
  // Three reasons to refuse: a section without parameters, a section that was never created, and a
  // good section while no algorithms are published.
  for (const Case& c : {Case{"empty", true}, Case{"nothing", true}, Case{"some", false}}) {
    TCompiledAlgorithms* published = CommandState.PublishedAlgorithms.load();
    if (!c.Compiled) {
      // The published set is taken away for a single Show and put back straight after it, before
      // any check, so later cases and TearDown find it again.
      CommandState.PublishedAlgorithms = nullptr;
    }
    const int beeps = Beeps.Count;
    mine.Show(c.Section);
    CommandState.PublishedAlgorithms = published;
    EXPECT_EQ(Top(), nullptr) << c.Section;
    EXPECT_EQ(Beeps.Count, beeps + 1) << c.Section;
  }
  // Without the command system there is no dialog to show.
  DisconnectSettingsDialog();
  // Both ways in are tried, through the manager and through the section itself.
  mine.Show("some");
  mine.Sections("some").Show();
  EXPECT_EQ(Top(), nullptr);
  // Restores the connection made in SetUp, since TearDown disconnects once more.
  ConnectSettingsDialog();
}

TEST_F(SettingsDialog, ControlsChangeTheSettingsAtOnceAndCancelReadsTheFileBack) {
  TConfigManager mine("mine");
  TConfigSection& s = mine.Sections("s");
  std::vector<std::string> events;
  // Logs the value the parameter holds when the handler runs, not the one that was asked for;
  // anything but a string is written as an integer, so a flag shows as 0 or 1.
  const auto note = [&](TConfigParam& param, const TConfigValue&) {
    events.push_back(param.Name() + "=" +
                     (param.Type() == cpStr ? ValueAsString(param.Value())
                                            : std::to_string(ValueAsInt(param.Value()))));
  };
  s.RegisterParam("flag", cpBool, false, true).OnChanged = note;
  s.RegisterParam("level", cpInt, std::int32_t{3}, true).OnChanged = note;
  s.RegisterParam("pick", cpEnum, std::int32_t{0}, true).addEnums({"a", "b", "c"});
  s.ParamByName("pick")->OnChanged = note;
  // A handler that refuses one text puts the old one back.
  s.RegisterParam("text", cpStr, std::string("one"), true).OnChanged =
      [&](TConfigParam& param, const TConfigValue& old) {
        if (ValueAsString(param.Value()) == "bad") {
          // Putting the old value back calls this same handler again from within. For "bad" over
          // "two", the inner call logs "text=two" and then the outer one logs it too, which is why
          // the list below starts with that entry twice. The nesting ends there because the old
          // value is not "bad".
          param.SetValue(old);
        }
        note(param, old);
      };
  // The saved values differ from the registered defaults 3 and "one", so after Cancel "level=4"
  // and "text=two" prove that the file was read and not the defaults.
  s.SetParams("level", std::int32_t{4});
  s.SetParams("text", std::string("two"));
  ASSERT_TRUE(mine.Save());
  events.clear();

  mine.Show("s");
  ASSERT_NE(Top(), nullptr);
  Control<TEdit>("text")->SetValue("bad");
  // The edit control has to follow the refusal as well and not keep showing the rejected text.
  EXPECT_EQ(Control<TEdit>("text")->Value(), "two");
  Control<TCheckbox>("flag")->Click();
  Control<TSlider>("level")->SetValue(9);
  Control<TEdit>("text")->SetValue("three");
  Control<TListBox>("pick")->SetItemIndex(2);
  EXPECT_EQ(events, (std::vector<std::string>{"text=two", "text=two", "flag=1", "level=9",
                                              "text=three", "pick=2"}));
  events.clear();
  (void)Said();

  Top()->Cancel();
  EXPECT_EQ(Top(), nullptr);
  EXPECT_EQ(mine.SettingsDialog, nullptr);
  // Each changed parameter goes back through its own handler, once, so code that reacted to the
  // change also learns of the undo.
  EXPECT_EQ(events, (std::vector<std::string>{"flag=0", "level=4", "pick=0", "text=two"}));
  const std::string said = Said();
  EXPECT_NE(said.find("dialog closed s - configuration - title"), std::string::npos) << said;
}

TEST_F(SettingsDialog, OnlyYesTurnsTheExtensionOff) {
  for (const int answer : {platform::IdNo, platform::IdYes}) {
    // Needed for each round, since a Yes leaves the setting off.
    MainSettings().SetParams("enabled", true);
    conf->Show();
    ASSERT_NE(Control<TCheckbox>("enabled"), nullptr);
    Control<TCheckbox>("enabled")->Click();
    EXPECT_FALSE(ExtensionEnabled); // at once, before OK
    const size_t asked = Boxes().size();
    Sim.System().QueueMessageBoxAnswer(answer);
    Top()->Close();
    ASSERT_EQ(Boxes().size(), asked + 1);
    EXPECT_EQ(Boxes().back().text, "really disable extension");
    EXPECT_EQ(Boxes().back().caption, "title");
    EXPECT_EQ(Boxes().back().type, platform::MbYesNo);
    // No turns the setting on again, and the running extension has to follow it; Yes leaves both
    // off.
    EXPECT_EQ(MainInt("enabled"), answer == platform::IdYes ? 0 : 1);
    EXPECT_EQ(ExtensionEnabled.load(), answer != platform::IdYes);
  }
}

TEST_F(SettingsDialog, TurningTheScreenReaderOffAsksAndNoRestoresModeAndFlag) {
  struct Case {
    bool FlagOff;
    std::int32_t Mode;
    int Answer;
    bool Asked;
    std::int32_t ModeAfter;
    bool FlagAfter;
  };
  // Clearing the flag or choosing mode 0 is each enough to ask, and doing both still brings a
  // single question. No restores mode 1 and the flag together, whichever of them was changed.
  const Case cases[] = {
      {true, 1, platform::IdNo, true, 1, true},
      {false, 0, platform::IdNo, true, 1, true},
      {true, 0, platform::IdNo, true, 1, true},
      {true, 0, platform::IdYes, true, 0, false},
      // Another output needs no confirmation; it is applied.
      {false, 4, platform::IdNo, false, 4, true},
  };
  for (const Case& c : cases) {
    // The reference matters: subtracting the array's start from the address of c gives the row
    // number, which a copy would not.
    const std::string label = std::to_string(&c - cases);
    MainSettings().SetParams("screenreader_mode", std::int32_t{1});
    MainSettings().SetParams("screenreader_enabled", true);
    // Brings the running output to mode 1 as well, so that the final check of ScreenreaderMode
    // starts each row from a known state.
    ScreenreaderModeApply();
    conf->Show();
    if (c.FlagOff) {
      Control<TCheckbox>("screenreader_enabled")->Click();
    }
    Control<TListBox>("screenreader_mode")->SetItemIndex(c.Mode);
    const size_t asked = Boxes().size();
    // The last row shows no box, so its answer stays unused. A row that asks, placed after it,
    // could receive that leftover answer.
    Sim.System().QueueMessageBoxAnswer(c.Answer);
    Top()->Close();
    ASSERT_EQ(Boxes().size(), asked + (c.Asked ? 1 : 0)) << label;
    if (c.Asked) {
      EXPECT_EQ(Boxes().back().text, "really disable screenreader") << label;
    }
    EXPECT_EQ(MainInt("screenreader_mode"), c.ModeAfter) << label;
    EXPECT_EQ(MainInt("screenreader_enabled"), c.FlagAfter ? 1 : 0) << label;
    EXPECT_EQ(static_cast<int>(ScreenreaderMode()), c.ModeAfter) << label;
  }
}

TEST_F(SettingsDialog, CaptionsCarryTheFirstKeyOfTheSettingsCommandWhileHotkeysAreSpoken) {
  // Two keys are bound so that the caption can show which one is taken: the first, not F12.
  sim::AddActionShortcut(0, Enabled->ID, "Ctrl+Shift+E");
  sim::AddActionShortcut(0, Enabled->ID, "F12");
  ASSERT_NE(profile, nullptr);
  for (const bool speak : {true, false}) {
    profile->Sections("virtual_dialogs").SetParams("speak_hotkeys", speak);
    conf->Show();
    ASSERT_NE(Control<TCheckbox>("enabled"), nullptr);
    EXPECT_EQ(Control<TCheckbox>("enabled")->Caption(),
              speak ? "enabled (Ctrl+Shift+E)" : "enabled");
    // A setting without a command never carries one.
    EXPECT_EQ(Control<TCheckbox>("closed_folder")->Caption(), "closed folder");
    Top()->Cancel();
  }
}

TEST_F(SettingsDialog, KeysToggleASettingSwitchSectionsAndEscapeUndoesTheChange) {
  conf->Show();
  ASSERT_NE(Top(), nullptr);
  // Tabs forward until the wanted control has the focus. The index test stops the loop at the last
  // control, so a missing control fails the assertion below instead of looping forever.
  while (Top()->Focused() != nullptr && Top()->Focused()->Name() != "closed_folder" &&
         Top()->indexFocused() < Top()->countControls() - 1) {
    Press(VkTab);
  }
  ASSERT_EQ(Top()->Focused()->Name(), "closed_folder");
  Press(VkSpace);
  EXPECT_EQ(MainInt("closed_folder"), 0);
  Press(VkEscape);
  EXPECT_EQ(Top(), nullptr);
  EXPECT_EQ(MainInt("closed_folder"), 1);

  // Down in the section list refills the same dialog with the next section, without a word of
  // the dialog's caption.
  conf->Show();
  TDialog* dialog = Top();
  // A copy, because pressing Down refills the dialog and its list.
  const std::vector<std::string> offered = Control<TListBox>("section")->Items;
  ASSERT_GE(offered.size(), 2u);
  EXPECT_EQ(offered[0], "main");
  (void)Said();
  Press(VkDown);
  ASSERT_EQ(Top(), dialog);
  EXPECT_EQ(dialog->Name(), offered[1]);
  EXPECT_EQ(Control<TListBox>("section")->ItemIndex(), 1);
  // The focus has to stay on the section list at index 0, so that the user can go on through the
  // sections with the arrow keys.
  EXPECT_EQ(dialog->Focused(), dialog->Controls(0));
  EXPECT_EQ(Said().find("configuration"), std::string::npos);
  Press(VkEscape);
  EXPECT_EQ(Top(), nullptr);
  EXPECT_EQ(conf->SettingsDialog, nullptr);
}

TEST_F(SettingsDialog, AKeymapOfNoChoiceIsNoChange) {
  struct Case {
    std::int32_t Before;
    std::int32_t After;
  };
  // The rows are a keymap given up for no choice, no choice left as it is, and the same keymap
  // chosen again.
  for (const Case& c : {Case{2, -1}, Case{-1, -1}, Case{2, 2}}) {
    conf->Sections("keymaps").SetParams("current", c.Before);
    conf->Show("keymaps");
    Control<TListBox>("current")->SetItemIndex(c.After);
    Top()->Close();
    EXPECT_FALSE(reaper::needToRestart()) << c.Before << " " << c.After;
    // The fixture writes no such file, so its absence shows that nothing was merged.
    EXPECT_FALSE(platform::FileExists(Folder.Path("reaper/reaper-kb.ini")));
  }
}

TEST_F(SettingsDialog, ANewKeymapIsMergedIntoReapersBindingsAndARestartIsPending) {
  Folder.Write("reaper/reaper-kb.ini", "KEY 1 66 40003 0\r\n");
  conf->Show("keymaps");
  Control<TListBox>("current")->SetItemIndex(2);
  (void)Said();
  Top()->Close();
  EXPECT_TRUE(reaper::needToRestart());
  // No synchronization is configured here, so the user's earlier line for key 66 is gone and only
  // basic's line remains.
  EXPECT_EQ(Folder.Read("reaper/reaper-kb.ini"), "KEY 1 113 40002 0\r\n");
  const std::string said = Said();
  EXPECT_NE(said.find("saved|"), std::string::npos) << said;
  EXPECT_NE(said.find("you need to restart program"), std::string::npos) << said;

  // While the restart is pending no settings open: a plain beep, even with beeps off.
  MainSettings().SetParams("beep_enabled", false);
  const int beeps = Beeps.Count;
  conf->Show("keymaps");
  EXPECT_EQ(Top(), nullptr);
  EXPECT_EQ(Beeps.Count, beeps + 1);
  EXPECT_NE(Said().find("you need to restart program"), std::string::npos);
}

// Two languages: German first, so it is the one at start.
class LanguagesSettingsDialog : public SettingsDialog {
protected:
  // Written in the constructor because SetUp loads the language list; files written later would
  // not be in it.
  LanguagesSettingsDialog() {
    Folder.Write("languages/de.lng", "[Deutsch]\r\n_app_keymap_local=Lokal\r\n");
    Folder.Write("languages/en.lng", "[English]\r\n_app_keymap_local=Local\r\n");
  }
};

TEST_F(LanguagesSettingsDialog, ANewLanguageIsMadeCurrentAndTheKeymapTextsFollowIt) {
  ASSERT_EQ(lang->ID, "de");
  // Reads the list anew at each call, so the same lambda shows the text before and after the
  // language changes.
  const auto local = [] { return conf->Sections("keymaps").GetEnums("current").front(); };
  // The entry joins the translated text and the keymap's name: "Lokal" from the language file
  // appears in lower case before "=\local".
  EXPECT_EQ(local(), "lokal=\\local");
  conf->Show();
  Control<TListBox>("language")->SetItemIndex(1);
  // Nothing changes before OK.
  EXPECT_EQ(lang->ID, "de");
  Top()->Close();
  EXPECT_EQ(lang->ID, "en");
  EXPECT_EQ(local(), "local=\\local");
  // OK also writes the choice to disk, as the language's ID and not as its index in the list.
  EXPECT_NE(Folder.Read("configurations/qev.ini").find("language=en"), std::string::npos);
}

// The user keeps REAPER's main section as their own while the keymaps are in partial
// synchronization.
class PartialSettingsDialog : public SettingsDialog {
protected:
  PartialSettingsDialog() {
    // Begins with its own header because it is appended after the [main] lines of qev.ini.
    fQevIni = "[keymaps]\r\nadvanced#synchronization=partial\r\n"
              "local#synchronization=partial\r\n";
    Folder.Write("configurations/advanced-keymap.ini", "[main]\r\nsync_mode=1\r\n");
    Folder.Write("configurations/local-keymap.ini", "[main]\r\nsync_mode=1\r\n");
    // The last number of a KEY line is its REAPER section: the line ending in 0 belongs to the
    // main section and so is the user's own, while the one for 32060 belongs to the keymap.
    Folder.Write("reaper/reaper-kb.ini", "KEY 1 66 40003 0\r\nKEY 1 67 40004 32060\r\n");
  }
};

// A fresh installation chooses no keymap, which is "advanced": leaving it keeps the user's own
// lines as advanced's, not as the keymap chosen now.
TEST_F(PartialSettingsDialog, LeavingTheKeymapOfNoChoiceKeepsTheUsersLinesAsAdvancedOnes) {
  conf->Show("keymaps");
  Control<TListBox>("current")->SetItemIndex(2);
  Top()->Close();
  // Only the main section's line is kept as the user's; the line for section 32060 is not among
  // them.
  EXPECT_EQ(Folder.Read("configurations/advanced-local.ReaperKeyMap"), "KEY 1 66 40003 0\r\n");
  EXPECT_FALSE(platform::FileExists(Folder.Path("configurations/basic-local.ReaperKeyMap")));
  EXPECT_TRUE(reaper::needToRestart());
}

TEST_F(PartialSettingsDialog, LeavingTheLocalKeymapOffersToKeepReapersBindingsAsIt) {
  std::filesystem::create_directories(ToFsPath(Folder.Path("base/keymaps/local")));
  // No has to come first: it expects the keymap file to be missing, and the Yes round creates it.
  for (const int answer : {platform::IdNo, platform::IdYes}) {
    // The first round leaves a restart pending, and with that the settings would not open for the
    // second.
    reaper::SetNeedToRestart(false);
    // The previous round ended on keymap 2, so the local one is made current again before the
    // dialog takes its values.
    conf->Sections("keymaps").SetParams("current", std::int32_t{0});
    conf->Show("keymaps");
    Control<TListBox>("current")->SetItemIndex(2);
    const size_t asked = Boxes().size();
    Sim.System().QueueMessageBoxAnswer(answer);
    Top()->Close();
    ASSERT_EQ(Boxes().size(), asked + 1);
    EXPECT_EQ(Boxes().back().text, "save changes to keymap");
    // The caption names the keymap being left, not the one just chosen.
    EXPECT_EQ(Boxes().back().caption, "local");
    // The question covers only the keymap's part: Yes saves the line for section 32060 into it,
    // while the user's main section line goes to local-local.ReaperKeyMap after either answer.
    EXPECT_EQ(Folder.Read("base/keymaps/local/reaper-kb.ini"),
              answer == platform::IdYes ? "KEY 1 67 40004 32060\r\n" : "<missing>");
    EXPECT_FALSE(platform::FileExists(Folder.Path("base/keymaps/local/reaper-kb-new.ini")));
    EXPECT_EQ(Folder.Read("configurations/local-local.ReaperKeyMap"), "KEY 1 66 40003 0\r\n");
    // REAPER's bindings now hold the chosen keymap's.
    EXPECT_EQ(Folder.Read("reaper/reaper-kb.ini"), "KEY 1 113 40002 0\r\n");
    // The merge has replaced the bindings with basic's, so the original two lines are written back
    // for the next answer.
    Folder.Write("reaper/reaper-kb.ini", "KEY 1 66 40003 0\r\nKEY 1 67 40004 32060\r\n");
  }
}

} // namespace
} // namespace qev::ext::testing
