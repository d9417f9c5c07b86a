// The built-in commands as a compile gives them: which exist in which sections, the utility
// commands algorithms build on, training mode with the MIDI devices, the key-chain copy on the
// clipboard, the help dialog's pages, the MIDI editors' shared toggles and the LilyPond take text.
#include "extension/commands/reacommands.configdialog.h"
#include "extension/commands/reacommands.startup.h"
#include "extension/commands/section_main.h"
#include "extension/dialogs/mididevicehook.h"
#include "extension/dialogs/virtcontrols.dialog.h"
#include "extension/model/lilypond.app.h"
#include "extension/model/lilypond.edit.h"
#include "platform/clipboard.h"
#include "platform/midi_fake.h"
#include "sim/reaper/sim_project.h"
#include "tests/extension/commands/command_model_fixture.h"

#include <array>
#include <set>

namespace qev::ext::testing {
namespace {

// The sections this REAPER has, for builds that must not assume every one exists.
std::set<int> gSectionsPresent;
// Takes the place of REAPER's SectionFromUniqueID and answers null for an id missing from the set.
// The API table holds plain function pointers, which cannot carry captured state, so the set has
// to be a global.
KbdSectionInfo* SomeSections(int id) {
  return gSectionsPresent.count(id) != 0 ? sim::ActionSection(id) : nullptr;
}

// Gives each test a memory clipboard, a missing algorithms folder and developer mode off, and puts
// the previous globals back afterwards. A test changes what it needs and then calls Compile,
// because the commands that exist are decided while the sections are built. Command pointers and
// references taken before a further Compile belong to the set that was swapped out and must be
// fetched again.
class BuiltinCommands : public CommandModel {
protected:
  void SetUp() override {
    CommandModel::SetUp();
    fPreviousAlgorithms = TDirs.Algorithms;
    fPreviousDeveloper = DeveloperMode;
    // This folder does not exist, so the commands that need the sources stay away unless a test
    // names another folder.
    TDirs.Algorithms = Folder.Path("no algorithms");
    DeveloperMode = false;
    fPreviousClipboard = platform::InstallClipboard(&Clipboard);
  }
  // Undoes SetUp in reverse order and ends with the base class. The clipboard is a member of this
  // object, so the previous one has to be installed again before the object goes.
  void TearDown() override {
    CancelAllDialogs();
    DisconnectSettingsDialog();
    LilypondApp.reset();
    platform::InstallClipboard(fPreviousClipboard);
    TDirs.Algorithms = fPreviousAlgorithms;
    DeveloperMode = fPreviousDeveloper;
    CommandModel::TearDown();
  }

  // A compile's two passes: the sections built into a list of their own, swapped in, then given
  // their built-in commands. The fixture's own set goes at the swap.
  void Compile() {
    // Puts the fixture's own set in force first, which lets the later swap replace it as a
    // recompile would replace a running set.
    Publish();
    Building = std::make_unique<TSectionList>();
    BuildSectionMain(false, Building.get());
    BuildSectionMidiEditor(false, Building.get());
    BuildSectionMIDIEventList(false, Building.get());
    BuildSectionMIDIInline(false, Building.get());
    BuildSectionMediaExplorer(false, Building.get());
    Publish();
    // The second pass gets no list and works on the published sections, so it has to follow the
    // swap.
    BuildSectionMain(true);
    BuildSectionMidiEditor(true);
    BuildSectionMIDIEventList(true);
    BuildSectionMIDIInline(true);
    BuildSectionMediaExplorer(true);
    // These pointers still refer to the set just replaced and are taken again from the new one.
    Main = sections::Main();
    Explorer = sections::ByName("SectionMediaExplorer");
    Enabled = CommandState.QevEnabledCommand;
  }

  // Keeps the order of the section, so comparing two lists checks the order of the commands as
  // well as their presence.
  static std::vector<std::string> Names(const TSection& section) {
    std::vector<std::string> names;
    for (int i = 0; i < section.Count(); ++i) {
      names.push_back(section.Command(i).Name());
    }
    return names;
  }
  // A missing name fails the test but still returns the section's first command, since a reference
  // has to refer to something. The section must therefore hold at least one command.
  TCommand& Named(const TSection& section, std::string_view name) {
    for (int i = 0; i < section.Count(); ++i) {
      if (section.Command(i).Name() == name) {
        return section.Command(i);
      }
    }
    ADD_FAILURE() << name << " is not in " << section.objectName();
    return section.Command(0);
  }
  // A command reads its argument from its section's Data, so the text is placed there before the
  // call. Without an argument, Data is set to empty and nothing is left over from an earlier run.
  bool Run(TCommand& command, std::string data = {}) {
    command.Owner().Data = std::move(data);
    return command.execute();
  }

  platform::MemoryClipboard Clipboard;

private:
  std::string fPreviousAlgorithms;
  bool fPreviousDeveloper = false;
  platform::Clipboard* fPreviousClipboard = nullptr;
};

TEST_F(BuiltinCommands, MainSectionsAreMadeOnlyForTheSectionsReaperHas) {
  void* const previous = ReaperApi.SectionFromUniqueID;
  struct TCase {
    std::set<int> Present;
    std::vector<std::string> Expected;
  };
  std::vector<std::string> all = {"sectionMain"};
  for (int i = 1; i <= 16; ++i) {
    all.push_back("sectionMainAlter" + std::to_string(i));
  }
  all.push_back("sectionMainRecord");
  // Id 0 is the main section, 1 to 16 are the alternatives and 100 is the recording section.
  std::set<int> every = {0, 100};
  for (int i = 1; i <= 16; ++i) {
    every.insert(i);
  }
  // Gaps do not shift the names: with ids 0, 2 and 16 present, the last one is still
  // sectionMainAlter16.
  const TCase cases[] = {
      {every, all},
      {{0, 2, 16}, {"sectionMain", "sectionMainAlter2", "sectionMainAlter16"}},
      {{0, 100}, {"sectionMain", "sectionMainRecord"}},
  };
  for (const TCase& c : cases) {
    gSectionsPresent = c.Present;
    // The replacement is in place just for the build and is taken out before any check, so a
    // failure cannot leave it in the API table.
    ReaperApi.SectionFromUniqueID = reinterpret_cast<void*>(&SomeSections);
    TSectionList list;
    BuildSectionMain(false, &list);
    ReaperApi.SectionFromUniqueID = previous;
    std::vector<std::string> names;
    for (TSection* section : list) {
      names.push_back(section->objectName());
    }
    EXPECT_EQ(names, c.Expected);
    // This list is not published, so the test frees the sections itself. Each one leaves the list
    // before it is deleted, and the list holds no freed pointer in between.
    while (!list.empty()) {
      TSection* first = list.front();
      list.erase(list.begin());
      delete first;
    }
  }
}

TEST_F(BuiltinCommands, DeveloperCommandsExistOnlyInDeveloperModeWithTheSources) {
  const std::vector<std::string> head = {"QEV_QEV_ENABLED",
                                         "QEV_SCREENREADER_ENABLED",
                                         "QEV_TRAINING_MODE",
                                         "QEV_HOOK_MIDI_DEVICE",
                                         "QEV_LILYPOND_EDITOR",
                                         "QEV_CREATE_ITEM_LILYPOND",
                                         "QEV_CALL_CUSTOM",
                                         "QEV_SLEEP",
                                         "QEV_SAY",
                                         "QEV_IGNORE_HIDDEN_ENVELOPES",
                                         "QEV_CHECK_UPDATES",
                                         "QEV_SEEK_PLAY",
                                         "QEV_NAVIGATION_FROM_CURSOR",
                                         "QEV_CHANGE_ALL_SELECTED_IN_VIRTMODE",
                                         "QEV_REGION_AUTO_TIME_SELECT",
                                         "QEV_SILENT_SCRUBBING",
                                         "QEV_SHOW_CHANGE_HISTORY",
                                         "QEV_SHOW_CHANGE_HISTORY_KEYMAP",
                                         "QEV_HELP",
                                         "QEV_BLOCK_CONTROL_KEYS"};
  const std::vector<std::string> tail = {"QEV_SWITCH_LANGUAGE", "QEV_MULTISELECT_MODE",
                                         "QEV_ABOUT", "QEV_COMMUNITY_CLIENT"};
  const std::vector<std::string> developer = {"QEV_RELOAD_ALGORITHMS", "QEV_HOOK_ALGORITHM",
                                              "QEV_PUBLISH_ALGORITHMS", "QEV_COPY_KEYCHAIN"};
  struct TCase {
    bool Sources;
    bool Developer;
    std::vector<std::string> Middle;
  };
  // The developer mode switch needs nothing but the sources, whereas the four commands behind it
  // need the sources and the mode. That is why the third case has the switch alone and the second,
  // with the mode but no sources, has nothing in the middle.
  std::vector<std::string> switchAndCommands = {"QEV_DEVELOPER_MODE"};
  switchAndCommands.insert(switchAndCommands.end(), developer.begin(), developer.end());
  const TCase cases[] = {{false, false, {}},
                         {false, true, {}},
                         {true, false, {"QEV_DEVELOPER_MODE"}},
                         {true, true, switchAndCommands}};
  // Creates one of the two folders the cases name; "no algorithms" stays missing and stands for an
  // installation without sources.
  std::filesystem::create_directories(ToFsPath(Folder.Path("algorithms")));
  for (const TCase& c : cases) {
    TDirs.Algorithms = Folder.Path(c.Sources ? "algorithms" : "no algorithms");
    DeveloperMode = c.Developer;
    Compile();
    std::vector<std::string> expected = head;
    expected.insert(expected.end(), c.Middle.begin(), c.Middle.end());
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(Names(*Main), expected) << c.Sources << c.Developer;
    // The shared pointer has to be null whenever the command was not made, so that code can test
    // it before use.
    EXPECT_EQ(CommandState.CopyKeychainCommand != nullptr, c.Sources && c.Developer);
  }
}

TEST_F(BuiltinCommands, TheFourSectionsGetTheirPrefixesIdsAndSharedCommandsInOrder) {
  std::filesystem::create_directories(ToFsPath(Folder.Path("algorithms")));
  TDirs.Algorithms = Folder.Path("algorithms");
  // The inline editor's QEV_MI_COPY_KEYCHAIN is among the developer commands, so its list below is
  // complete only with the mode on and the folder present.
  DeveloperMode = true;
  Compile();
  struct TCase {
    const char* Name;
    const char* Prefix;
    int Id;
    std::vector<std::string> Commands;
  };
  // The prefix goes into each name in capitals, "mi" giving QEV_MI_. A command shared from the
  // MIDI editor keeps that editor's prefix behind it, which makes QEV_MI_ME_CHORD_MODE.
  const TCase cases[] = {
      {"sectionMidiEditor",
       "me",
       32060,
       {"QEV_ME_QEV_ENABLED", "QEV_ME_SCREENREADER_ENABLED", "QEV_ME_CALL_CUSTOM",
        "QEV_ME_CHORD_MODE", "QEV_ME_PREVIEW_MODE", "QEV_ME_PREVIEW_SHORT_MODE",
        "QEV_ME_AUTO_HZOOM_OF_EVENT", "QEV_ME_SKIP_EMPTY_CC_LANE", "QEV_ME_CC_LANE_SNAP"}},
      {"SectionMIDIEventList", "ml", 32061, {"QEV_ML_QEV_ENABLED", "QEV_ML_SCREENREADER_ENABLED"}},
      {"SectionMIDIInline",
       "mi",
       32062,
       {"QEV_MI_QEV_ENABLED", "QEV_MI_SCREENREADER_ENABLED", "QEV_MI_TRAINING_MODE",
        "QEV_MI_ME_CHORD_MODE", "QEV_MI_ME_PREVIEW_MODE", "QEV_MI_ME_PREVIEW_SHORT_MODE",
        "QEV_MI_COPY_KEYCHAIN", "QEV_MI_CALL_CUSTOM", "QEV_MI_SLEEP", "QEV_MI_SAY"}},
      {"SectionMediaExplorer", "mx", 32063, {"QEV_MX_QEV_ENABLED", "QEV_MX_SCREENREADER_ENABLED"}},
  };
  for (const TCase& c : cases) {
    const TSection* section = sections::ByName(c.Name);
    ASSERT_NE(section, nullptr) << c.Name;
    EXPECT_EQ(section->prefix(), c.Prefix);
    EXPECT_EQ(section->UniqueId(), c.Id);
    EXPECT_EQ(Names(*section), c.Commands) << c.Name;
  }
}

TEST_F(BuiltinCommands, ChordModeFromTheInlineEditorIsTheMainEditorsSettingAndSurvivesARecompile) {
  // The setting starts as true, so the first run below turns chord mode off and the second turns
  // it on again.
  conf->Sections("midi_editor").RegisterParam("chord_mode", cpBool, true, true);
  Compile();
  TSection* inlineEditor = sections::ByName("SectionMIDIInline");
  ASSERT_NE(inlineEditor, nullptr);
  TCommand& shared = Named(*inlineEditor, "QEV_MI_ME_CHORD_MODE");
  // The inline editor's command is a link to the MIDI editor's. Both therefore show the same state
  // and change the same saved setting.
  EXPECT_EQ(shared.Source(), CommandState.ChordModeCommand);
  EXPECT_TRUE(Run(shared));
  EXPECT_FALSE(ValueAsBool(conf->Sections("midi_editor").GetParams("chord_mode")));
  EXPECT_EQ(CommandState.ChordModeCommand->GetToggleState(), 0);
  EXPECT_EQ(shared.GetToggleState(), 0);
  // REAPER's buttons of the command the inline editor ran are refreshed.
  EXPECT_EQ(sim::ToolbarRefreshes(), (std::vector<std::pair<int, int>>{{32062, shared.ID}}));
  // The saved setting, not the command of the set swapped out, sets the new command's state.
  Compile();
  // The compile has replaced the sections, so the references taken above are no longer used and
  // the command is reached through CommandState.
  EXPECT_EQ(CommandState.ChordModeCommand->GetToggleState(), 0);
  EXPECT_EQ(TSectionLists::PublishedToggleState(CommandState.ChordModeCommand->ID), 0);
  // Run from the MIDI editor's side this time, which returns the setting to true.
  EXPECT_TRUE(Run(*CommandState.ChordModeCommand));
  EXPECT_TRUE(ValueAsBool(conf->Sections("midi_editor").GetParams("chord_mode")));
}

TEST_F(BuiltinCommands, CallCustomPassesTheSecondAndThirdThroughWhenOnlyTheSecondHasACaret) {
  Compile();
  Attach(40285, "next");
  Attach(40286, "previous");
  Attach(40042, "home");
  Main->LastHwnd = MainHwnd;
  TCommand& custom = *CommandState.CallCustomCommand;
  // 40285 has no caret and runs its attached handler. The caret sends 40286 to REAPER's own
  // action, and 40042 after it goes the same way although it has a handler and no caret. The words
  // in between name no command and are skipped, as are the spaces around the plus signs.
  EXPECT_TRUE(Run(custom, "40285 + ^40286+ nothing here +40042"));
  EXPECT_EQ(Runs, (std::vector<std::string>{"next"}));
  EXPECT_EQ(NativeRuns(), (std::vector<int>{40286, 40042}));
  // Nothing of the call may stay behind: a leftover argument or pass list would affect the next
  // command that runs.
  EXPECT_TRUE(Main->Data.empty());
  EXPECT_TRUE(CommandState.TopLevel);
  EXPECT_TRUE(CommandState.PassList.empty());

  // Nothing to run is a beep.
  for (const char* data : {"", " "}) {
    // Counted relative to the beeps so far, so each input has to add exactly one. The command
    // still reports success.
    const int beeps = Beeps.Count;
    EXPECT_TRUE(Run(custom, data));
    EXPECT_EQ(Beeps.Count, beeps + 1) << '"' << data << '"';
  }
}

TEST_F(BuiltinCommands, CallCustomHandsEachCommandItsArgumentAndClearsItAfterwards) {
  Compile();
  std::vector<std::string> seen;
  // The handler notes its section's Data while it runs, which is the moment the argument has to be
  // in place.
  Main->addCmd("40285", [&seen](TCommand& command, bool& done) {
    seen.push_back(command.Owner().Data);
    done = true;
  });
  // The text after ">" is the argument of that one command. The same command appears twice, so an
  // argument that was not replaced between the runs would show up as "first" twice.
  EXPECT_TRUE(Run(*CommandState.CallCustomCommand, "40285>first+40285>second"));
  EXPECT_EQ(seen, (std::vector<std::string>{"first", "second"}));
  EXPECT_TRUE(Main->Data.empty());
}

TEST_F(BuiltinCommands, SleepWaitsOnlyForAPositiveNumberAndAlwaysClearsData) {
  Compile();
  platform::Clock& clock = platform::Windows().GetClock();
  // "12abc" is not read as 12, and the twenty-digit number does not fit an integer type. Like the
  // negative, empty and zero inputs, they must leave the clock where it was and still clear Data.
  for (const char* data : {"abc", "-5", "", "0", "12abc", "99999999999999999999"}) {
    const platform::TimePoint before = clock.Now();
    EXPECT_TRUE(Run(*CommandState.SleepCommand, data));
    EXPECT_EQ(clock.Now(), before) << data;
    EXPECT_TRUE(Main->Data.empty()) << data;
  }
  const platform::TimePoint before = clock.Now();
  // Spaces around a valid number are accepted.
  EXPECT_TRUE(Run(*CommandState.SleepCommand, " 30 "));
  // Tests for at least 30 ms, as a wait may take longer than asked.
  EXPECT_GE(clock.Now() - before, 30ms);
  EXPECT_TRUE(Main->Data.empty());
}

TEST_F(BuiltinCommands, SaySpeaksTheTextOfItsKey) {
  Folder.Write("languages/en.lng", "[English]\n_app_hello=Hello there\n");
  // The language file has to exist before the list is loaded, and the list before a language is
  // chosen from it by its index.
  lang->LoadList();
  ASSERT_TRUE(lang->Init(0));
  Compile();
  EXPECT_TRUE(Run(*CommandState.SayCommand, "_app_hello"));
  // An empty key says nothing, so the list below holds the text of the first call alone.
  EXPECT_TRUE(Run(*CommandState.SayCommand, ""));
  EXPECT_EQ(Spoken, (std::vector<std::string>{"Hello there"}));
}

TEST_F(BuiltinCommands, TrainingModeTakesAndReleasesTheMidiDevicesAsTheSettingSays) {
  platform::FakeMidiInput devices{{{"Keys"}}};
  platform::MidiInput* const previous = platform::InstallMidiInput(&devices);
  // The hook is made after the fake input is installed and before the setting is registered, since
  // the entries of the setting come from it.
  MidiHook = std::make_unique<TMidiHook>();
  conf->Sections("virtual_dialogs")
      .RegisterParam("hook_midi_device", cpEnum, std::int32_t{1})
      .addEnums(MidiHook->SettingEntries());
  Compile();
  TCommand& training = *CommandState.TrainingModeCommand;
  TCommand& device = Named(*Main, "QEV_HOOK_MIDI_DEVICE");
  struct TCase {
    bool Embed;
    bool DeviceHookFirst;
    bool HeldWhileTraining;
    bool HeldAfter;
  };
  // The hold while training follows the setting unless the device command has taken one already.
  // In the last case both hold the devices, and the end of training gives back just its own hold.
  const TCase cases[] = {
      {true, false, true, false},
      {false, false, false, false},
      // The device command's hold outlives training mode's.
      {true, true, true, true},
  };
  for (const TCase& c : cases) {
    conf->Sections("virtual_dialogs").SetParams("embed_hook_midi_in_training_mode", c.Embed);
    if (c.DeviceHookFirst) {
      EXPECT_TRUE(Run(device));
    }
    EXPECT_TRUE(Run(training));
    EXPECT_TRUE(CommandState.TrainingMode);
    EXPECT_EQ(training.GetToggleState(), 1);
    EXPECT_EQ(MidiHook->Held(), c.HeldWhileTraining) << c.Embed << c.DeviceHookFirst;
    EXPECT_TRUE(Run(training));
    EXPECT_FALSE(CommandState.TrainingMode);
    EXPECT_EQ(MidiHook->Held(), c.HeldAfter) << c.Embed << c.DeviceHookFirst;
    // The device command is a toggle. Running it again releases its hold, so the next case starts
    // with the devices free.
    if (c.DeviceHookFirst) {
      EXPECT_TRUE(Run(device));
      EXPECT_FALSE(MidiHook->Held());
    }
  }
  // Switched off in between, the setting does not leave training mode's hold behind.
  conf->Sections("virtual_dialogs").SetParams("embed_hook_midi_in_training_mode", true);
  EXPECT_TRUE(Run(training));
  conf->Sections("virtual_dialogs").SetParams("embed_hook_midi_in_training_mode", false);
  // Ending training must release what it took at the start, whatever the setting says by now.
  // Going by the current value would keep the devices held.
  EXPECT_TRUE(Run(training));
  EXPECT_FALSE(MidiHook->Held());
  // The hook goes while the fake input is still installed, and the input is swapped back before
  // the local devices object ends. The flag is a global and would otherwise carry over into later
  // tests.
  MidiHook.reset();
  MidiDeviceHookFlag = false;
  platform::InstallMidiInput(previous);
}

TEST_F(BuiltinCommands, CopyKeychainPutsTheCurrentChainOnTheClipboard) {
  std::filesystem::create_directories(ToFsPath(Folder.Path("algorithms")));
  TDirs.Algorithms = Folder.Path("algorithms");
  // The copy command exists only with developer mode on and a source folder present, so both are
  // set before the compile.
  DeveloperMode = true;
  Compile();
  // Run as part of a chain, the command sees the chain typed before it.
  Press.KeychainText = "F5+F6";
  Press.CopiedKeychainText = "F5+F6";
  EXPECT_TRUE(Run(*CommandState.CopyKeychainCommand));
  EXPECT_EQ(Clipboard.Placed(), (std::vector<std::string>{"F5+F6"}));
  ASSERT_FALSE(Spoken.empty());
  // The words before the colon come from the language texts, so just the end of the announcement
  // is checked.
  EXPECT_NE(Spoken.back().find(": F5+F6"), std::string::npos);
}

TEST_F(BuiltinCommands, TheUserManualOfTheLocalKeymapIsThatOfAdvanced) {
  TConfigParam& current =
      conf->Sections("keymaps").RegisterParam("current", cpEnum, std::int32_t{0});
  // An entry is its caption, an equals sign and its folder. Index 0 is the local keymap, whose
  // manual address uses "advanced" in place of "local"; index 1 keeps its own folder name.
  current.addEnums({"Local=\\local", "Basic=\\basic"});
  EXPECT_EQ(UserManualUrl(), "https://qev.example.org/reaper/help/advanced/usermanual");
  conf->Sections("keymaps").SetParams("current", std::int32_t{1});
  EXPECT_EQ(UserManualUrl(), "https://qev.example.org/reaper/help/basic/usermanual");
  EXPECT_EQ(HelpPageUrl("/reaper/help/developer"), "https://qev.example.org/reaper/help/developer");
}

// Opens what it is asked to when the file exists; beeps are counted.
class TRecordingDesktop final : public TDesktopShell {
public:
  std::vector<std::string> Opened;
  int Beeps = 0;
  // Answers true, so the caller takes the file as opened and has no reason to beep.
  bool ShellOpen(const std::string& target) override {
    Opened.push_back(target);
    return true;
  }
  // No process starts and no browser is known, so a file can be seen to open through ShellOpen
  // alone.
  bool StartProcess(const std::string&, const std::vector<std::string>&) override { return false; }
  std::optional<TBrowser> DefaultBrowser() override { return std::nullopt; }
  void MessageBeep() override { ++Beeps; }
};

TEST_F(BuiltinCommands, TheChangeHistoryOpensTheLanguagesFileElseTheEnglishOneElseBeeps) {
  TRecordingDesktop desktop;
  TDesktopShell* const previous = InstallDesktopShell(&desktop);
  const std::string base = TDirs.Base;
  // SetUp does not save this folder, so the test keeps the old value and restores it at the end.
  TDirs.Base = Folder.Path("base");
  Compile();
  TCommand& history = Named(*Main, "QEV_SHOW_CHANGE_HISTORY");
  // No history file exists yet in the temporary base folder, which leaves the beep.
  EXPECT_TRUE(Run(history));
  EXPECT_TRUE(desktop.Opened.empty());
  EXPECT_EQ(desktop.Beeps, 1);
  Folder.Write("base/changes/history.en.txt", "1.0: first\n");
  EXPECT_TRUE(Run(history));
  ASSERT_EQ(desktop.Opened.size(), 1u);
  // The English file is the only one written, so it is what the search has to end at. The beep
  // count stays at 1.
  EXPECT_EQ(ToFsPath(desktop.Opened[0]).filename(), "history.en.txt");
  EXPECT_EQ(desktop.Beeps, 1);

  // The local keymap has no history of its own.
  TConfigParam& current =
      conf->Sections("keymaps").RegisterParam("current", cpEnum, std::int32_t{0});
  current.addEnums({"Local=\\local"});
  // The current keymap is the local one, so this beeps, and the number of opened files stays at
  // one.
  EXPECT_TRUE(Run(Named(*Main, "QEV_SHOW_CHANGE_HISTORY_KEYMAP")));
  EXPECT_EQ(desktop.Beeps, 2);
  EXPECT_EQ(desktop.Opened.size(), 1u);
  TDirs.Base = base;
  // The recording desktop is a local object and must not stay installed after the test returns.
  InstallDesktopShell(previous);
}

TEST_F(BuiltinCommands, TheLilypondCommandsAskForATrackFirst) {
  Compile();
  // No track has been loaded or selected here, so each command beeps once, speaks one message and
  // still reports success.
  for (const char* name : {"QEV_LILYPOND_EDITOR", "QEV_CREATE_ITEM_LILYPOND"}) {
    const int beeps = Beeps.Count;
    Spoken.clear();
    EXPECT_TRUE(Run(Named(*Main, name)));
    EXPECT_EQ(Beeps.Count, beeps + 1) << name;
    EXPECT_EQ(Spoken.size(), 1u) << name;
  }
}

// A track "Piano" holding one selected item, the edit cursor at two seconds.
constexpr const char* PianoProject = "<REAPER_PROJECT 0.1 \"7.0/test\" 0\n  CURSOR 2\n"
                                     "  <TRACK\n    NAME Piano\n    <ITEM\n      POSITION 0\n"
                                     "      LENGTH 1\n      SEL 1\n      <SOURCE MIDI\n"
                                     "        HASDATA 1 960 QN\n      >\n    >\n  >\n>\n";

TEST_F(BuiltinCommands, ANewLilypondItemTakesTheEditCursorTheSelectionAndTheTakeText) {
  std::string error;
  ASSERT_TRUE(sim::Session().CurrentProject().Load(PianoProject, error)) << error;
  Compile();
  TCommand& create = Named(*Main, "QEV_CREATE_ITEM_LILYPOND");
  MediaTrack* piano = ReaperApi.GetTrack(nullptr, 0);
  // The commands look for a selected track, and without one they would stop at the request shown
  // in the previous test.
  ReaperApi.SetMediaTrackInfo_Value(piano, "I_SELECTED", 1);

  // Without a LilyPond program its settings are offered and nothing is made.
  ConnectSettingsDialog();
  // With no LilyPond object the command opens the settings page "lilypond", and the track keeps
  // the single item it was loaded with.
  LilypondApp.reset();
  EXPECT_TRUE(Run(create));
  EXPECT_EQ(ReaperApi.GetTrackNumMediaItems(piano), 1);
  ASSERT_FALSE(DialogStack().empty());
  EXPECT_EQ(DialogStack().back()->Name(), "lilypond");

  LilypondApp = std::make_unique<TAppLilypond>("/usr/bin");
  // The rest of the test needs a real LilyPond in this folder and stops here when there is none.
  ASSERT_TRUE(LilypondApp->Initialized()) << "LilyPond comes with scripts/install-deps.sh";
  // Closes the settings page left open by the refused attempt.
  CancelAllDialogs();
  Spoken.clear();
  EXPECT_TRUE(Run(create));
  ASSERT_EQ(ReaperApi.GetTrackNumMediaItems(piano), 2);
  MediaItem* made = ReaperApi.GetTrackMediaItem(piano, 1);
  // The position is the project's edit cursor, CURSOR 2, and not the end of the existing item at
  // one second.
  EXPECT_DOUBLE_EQ(ReaperApi.GetMediaItemInfo_Value(made, "D_POSITION"), 2.0);
  EXPECT_EQ(ReaperApi.GetMediaItemInfo_Value(made, "B_LOOPSRC"), 0.0);
  // The loaded item was selected. A count of one together with the next check shows that the
  // selection has moved to the new item.
  EXPECT_EQ(ReaperApi.CountSelectedMediaItems(nullptr), 1);
  EXPECT_TRUE(ReaperApi.IsMediaItemSelected(made));

  MediaItem_Take* take = ReaperApi.GetActiveTake(made);
  ASSERT_NE(take, nullptr);
  EXPECT_TRUE(ReaperApi.TakeIsMIDI(take));
  const auto* stored =
      static_cast<const char*>(ReaperApi.GetSetMediaItemTakeInfo(take, "P_EXT:lilypond", nullptr));
  ASSERT_NE(stored, nullptr);
  std::string version, language, hash, date, caret, notation;
  ASSERT_TRUE(
      TSectionCommon::UnpackLilypondData(stored, version, language, hash, date, caret, notation));
  std::array<char, 64> midiHash{};
  // With false the hash covers all MIDI events and not the notes alone. The header must hold this
  // value for the take as it was made.
  ASSERT_TRUE(ReaperApi.MIDI_GetHash(take, false, midiHash.data(), 64));
  EXPECT_EQ(version, LilypondApp->Version());
  EXPECT_NE(version, "0.0.0.0");
  EXPECT_EQ(language, NotationLanguage());
  EXPECT_EQ(hash, midiHash.data());
  EXPECT_EQ(date, LilypondDateText());
  EXPECT_EQ(caret, "0:1");
  // An item without music still gets a complete, empty block to type into.
  EXPECT_EQ(notation, "\\relative {\r\r}");
  // The short description: its number and its kind.
  EXPECT_EQ(Spoken, (std::vector<std::string>{"2 LilyPond "}));

  // The take text is saved with the project: the item is a LilyPond item after a reload.
  const std::string text = stored;
  const std::string saved = sim::Session().CurrentProject().Save();
  ASSERT_TRUE(sim::Session().CurrentProject().Load(saved, error)) << error;
  // The track, item and take pointers of the old project are invalid now, so each one is looked up
  // again.
  MediaItem* reloaded = ReaperApi.GetTrackMediaItem(ReaperApi.GetTrack(nullptr, 0), 1);
  MediaItem_Take* loaded = ReaperApi.GetActiveTake(reloaded);
  ASSERT_NE(loaded, nullptr);
  const auto* again = static_cast<const char*>(
      ReaperApi.GetSetMediaItemTakeInfo(loaded, "P_EXT:lilypond", nullptr));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again, text);
}

TEST_F(BuiltinCommands, TheLilypondTakeTextNeedsExactlyFiveHeaderFields) {
  struct TCase {
    const char* Text;
    bool Accepted;
  };
  // The header ends at the first carriage return and its fields are separated by bars. Four or six
  // fields are refused. Five fields without a carriage return are accepted, so the notation may be
  // missing, but an empty text is not.
  const TCase cases[] = {
      {" 2.24.1.0 | english |h1| 2026-12-13 |0:1 \r \\relative { c } \r", true},
      {"2.24.1.0|english|h1|0:1\r\\relative {}", false},
      {"2.24.1.0|english|h1|date|0:1|extra\r\\relative {}", false},
      {"2.24.1.0|english|h1|date|0:1", true},
      {"", false},
  };
  for (const TCase& c : cases) {
    // Each output starts with a letter of its own. After a refusal they must still read "vlhdfn",
    // which shows that nothing is written before the text has been accepted.
    std::string version = "v", language = "l", hash = "h", date = "d", fifth = "f", notation = "n";
    EXPECT_EQ(
        TSectionCommon::UnpackLilypondData(c.Text, version, language, hash, date, fifth, notation),
        c.Accepted)
        << c.Text;
    if (!c.Accepted) {
      EXPECT_EQ(version + language + hash + date + fifth + notation, "vlhdfn");
    }
  }
  std::string version, language, hash, date, fifth, notation;
  ASSERT_TRUE(TSectionCommon::UnpackLilypondData(cases[0].Text, version, language, hash, date,
                                                 fifth, notation));
  // Unpacking trims the header fields and the notation, including the carriage return at its end.
  EXPECT_EQ(version + "/" + language + "/" + hash + "/" + date + "/" + fifth + "/" + notation,
            "2.24.1.0/english/h1/2026-12-13/0:1/\\relative { c }");
  // Packing trims the header fields but leaves the notation as it is: " 2.24 " becomes "2.24",
  // while the spaces around the notation stay.
  EXPECT_EQ(TSectionCommon::PackLilypondData(" 2.24 ", "english ", "h", "d", "0:1", " \\x "),
            "2.24|english|h|d|0:1\r \\x ");
}

} // namespace
} // namespace qev::ext::testing
