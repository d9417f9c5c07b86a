// Keymaps in the command system: the scan of Base\keymaps, the current keymap's name and folder,
// the key sections registered at load, the accelerator that follows main/block_control_keys, the
// settings' change handlers and version texts, and the combo-box dialog.
#include "extension/commands/reacommands.h"
#include "extension/commands/reacommands.keymaps.h"
#include "extension/commands/reacommands.press.h"
#include "extension/commands/reacommands.sections.h"
#include "extension/dialogs/dialoghost.h"
#include "extension/dialogs/keyboardhook.h"
#include "extension/dialogs/virtcontrols.dialog.h"
#include "extension/host/configuration.h"
#include "extension/host/funcs.timing.h"
#include "extension/host/language.h"
#include "extension/host/profiles.h"
#include "extension/host/screenreader.h"
#include "extension/model/lilypond.app.h"
#include "platform/files.h"
#include "platform/win_sim.h"
#include "sim/reaper/sim_reaper.h"
#include "tests/common/temp_folder.h"
#include "tests/extension/host/host_test_folder.h"

#include <chrono>
#include <filesystem>
#include <fstream>

namespace qev::ext::testing {
namespace {

using namespace std::chrono_literals;

// Runs the command system's settings on a temporary folder and a simulated REAPER. What it changes
// outside itself, the REAPER function table and the section counter, is saved in SetUp and
// restored in TearDown; a test calls Start once its files are written.
class KeymapsTest : public ::testing::Test {
protected:
  void SetUp() override {
    TDirs.Base = Folder.Path("base");
    TDirs.Algorithms = Folder.Path("base/algorithms");
    TDirs.Profiles = Folder.Path("configurations/profiles");
    fSavedApi = ReaperApi;
    bool found = true;
    // Just these four functions are filled in from the simulated REAPER. GetResourcePath has a
    // typed slot in the table and needs the cast, while the others are stored as plain pointers.
    for (const char* name :
         {"plugin_register", "GetResourcePath", "NamedCommandLookup", "RefreshToolbar2"}) {
      void* function = GetReaperFunc(*Reaper.PluginInfo(), name, found);
      if (std::string_view(name) == "plugin_register") {
        ReaperApi.plugin_register = function;
      } else if (std::string_view(name) == "GetResourcePath") {
        ReaperApi.GetResourcePath = reinterpret_cast<const char* (*)()>(function);
      } else if (std::string_view(name) == "NamedCommandLookup") {
        ReaperApi.NamedCommandLookup = function;
      } else {
        ReaperApi.RefreshToolbar2 = function;
      }
    }
    // A fixed start makes the section numbers predictable whatever ran before: the first number
    // handed out is 10001.
    fSavedCounter = CommandState.SectionIdCounter;
    CommandState.SectionIdCounter = 10000;
  }
  void TearDown() override {
    // Freeing the settings takes registrations back through REAPER's functions, so it has to come
    // before the function table is restored.
    TSectionCommon::FreeSettings();
    lang.reset();
    ReaperApi = fSavedApi;
    CommandState.SectionIdCounter = fSavedCounter;
  }
  // The reaper-kb.ini is what makes a folder a keymap. "group" has none of its own and is
  // therefore not offered, while "group/one" is.
  void Keymap(const std::string& relative) {
    Folder.Write("base/keymaps/" + relative + "/reaper-kb.ini", "KEY 1 112 40001 0\r\n");
  }
  // Files that loading reads, qev.ini among them, must exist before this call. With an empty
  // argument no qev.ini is written and the defaults apply. The settings are registered first and
  // then loaded, which is also when REAPER gets the sections and the accelerator.
  void Start(const std::string& qevIni = {}) {
    if (!qevIni.empty()) {
      Folder.Write("configurations/qev.ini", qevIni);
    }
    lang = std::make_unique<TLang>();
    TSectionCommon::RegisterSettings();
    TSectionCommon::LoadSettings(*Reaper.PluginInfo());
  }
  TConfigSection& Keymaps() { return conf->Sections("keymaps"); }
  void SetCurrent(int index) { Keymaps().SetParams("current", index); }

  // Members are built in this order and destroyed in reverse. Reaper is given the folder's path,
  // so Folder has to stay declared before it.
  TTestFolder Folder;
  platform::ScopedSimWindowSystem Sim;
  sim::SimReaper Reaper{{{}, Folder.Path(), {}}};

private:
  TReaperApi fSavedApi;
  std::int32_t fSavedCounter = 10000;
};

TEST_F(KeymapsTest, TheScanOffersKeymapFoldersButNoNestedOrLocalOnes) {
  Keymap("advanced");
  Keymap("advanced/extra");
  Keymap("group/one");
  Keymap("group/two");
  Keymap("group/local/three");
  Folder.Write("base/keymaps/_group_one.en.txt", "  Group One\r\n");
  Start();
  // Each entry reads "title=\path". The local keymap comes first, and its title is left out of the
  // comparison, which starts at the equals sign.
  const std::vector<std::string>& entries = Keymaps().GetEnums("current");
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].substr(entries[0].find('=')), "=\\local");
  // The text file _group_one.en.txt supplies the title "Group One", trimmed and then put in lower
  // case by the store. The keymaps without such a file keep their key, such as "_group_two", as
  // title.
  EXPECT_EQ(std::vector<std::string>(entries.begin() + 1, entries.end()),
            // The settings store keeps enumeration texts in lower case.
            (std::vector<std::string>{"_advanced=\\advanced", "group one=\\group\\one",
                                      "_group_two=\\group\\two"}));
  EXPECT_EQ(ValueAsString(Keymaps().GetParams("advanced#dir_for_new_algorithms")),
            ".advanced\\new\\");
  EXPECT_EQ(Keymaps().ParamByName("group\\one#synchronization")->Gender, g_female);
  // A keymap inside a keymap is not offered, but its settings exist.
  EXPECT_TRUE(Keymaps().paramExists("advanced\\extra#synchronization"));
  EXPECT_FALSE(Keymaps().paramExists("group\\local\\three#synchronization"));
  EXPECT_TRUE(Keymaps().paramExists("local#dir_for_new_algorithms"));

  // -1 (a fresh installation) and indexes past the entries are "advanced"; 0 is the local one.
  const std::string root = platform::JoinPath(TDirs.Base, "keymaps");
  // There are four entries, so 0 to 3 are valid and 4 is the first index past the end.
  for (const int index : {-1, 4, 99}) {
    SetCurrent(index);
    EXPECT_EQ(TSectionCommon::IndexToNameKeymap(-1), "advanced") << index;
    // As the first argument, -1 stands for the current keymap. The second one chooses between the
    // folder and the reaper-kb.ini in it.
    EXPECT_EQ(TSectionCommon::GetKeymapPath(-1, false), platform::JoinPath(root, "advanced"));
  }
  SetCurrent(0);
  EXPECT_EQ(TSectionCommon::IndexToNameKeymap(-1), "local");
  EXPECT_EQ(TSectionCommon::GetKeymapVersion(), "local");
  // An explicit index wins over the current keymap, which is the local one here: entry 2 is
  // "\group\one".
  EXPECT_EQ(TSectionCommon::GetKeymapPath(2, true),
            platform::JoinPath(platform::JoinPath(platform::JoinPath(root, "group"), "one"),
                               "reaper-kb.ini"));
  EXPECT_EQ(TSectionCommon::IndexToNameKeymap(2), "group\\one");
}

TEST_F(KeymapsTest, TheIniKeymapNameIsRefusedWhenItWouldLeaveTheKeymapsFolder) {
  // No settings are registered in this test, so the name can come from nowhere but the text of
  // qev.ini.
  lang = std::make_unique<TLang>();
  EXPECT_EQ(TSectionCommon::GetIniKeymapName(), "advanced"); // no qev.ini
  const std::pair<const char*, const char*> cases[] = {
      {"\\group\\one", "group\\one"},
      {"basic", "basic"},
      {"", "advanced"},
      {"..\\..\\outside", "advanced"},
      {"a/../../b", "advanced"},
      {"\\\\server\\x", "advanced"},
      {"/etc", "advanced"},
      {"C:\\keys", "advanced"},
  };
  // A single leading backslash is the stored form and is dropped, so "\group\one" gives
  // "group\one". A double one, a leading slash, a drive letter or a ".." part makes the name fall
  // back to "advanced", as an empty value does.
  for (const auto& [stored, name] : cases) {
    // The file is rewritten on each turn, so the function has to read it anew at each call. The
    // blank after the equals sign must not end up in the name.
    Folder.Write("configurations/qev.ini", "[keymaps]\r\ncurrent= " + std::string(stored) + "\r\n");
    EXPECT_EQ(TSectionCommon::GetIniKeymapName(), name) << stored;
  }
}

TEST_F(KeymapsTest, KeySectionsOfConfigIniAreRegisteredAtLoad) {
  Keymap("group/one");
  Folder.Write("base/keymaps/group/one/config.ini",
               "[sections]\r\nK=0\r\nVirtualDialogs=43734\r\nSectionVirtualDialogs=5\r\n");
  Start("[keymaps]\r\ncurrent=\\group\\one\r\n");
  std::vector<std::pair<std::int32_t, std::string>> registered;
  // The simulated REAPER hands back the bare pointers it was given; under "accel_section" they
  // point to section records.
  for (void* value : Reaper.RegisteredAll("accel_section")) {
    const auto* record = static_cast<const TKbdSectionRecord*>(value);
    registered.emplace_back(record->uniqueID, record->name);
  }
  EXPECT_EQ(registered.size(), 2u);
  // K=0 asks for a number from the counter, 10000 + 1, while VirtualDialogs keeps the 43734
  // written in the file. SectionVirtualDialogs=5 makes no section of its own, as the two names
  // below show.
  EXPECT_EQ(registered[0].first, 10001);
  EXPECT_EQ(registered[1].first, 43734);
  ASSERT_NE(KeySectionNames, nullptr);
  EXPECT_EQ(*KeySectionNames, (TStringList{"K", "VirtualDialogs"}));
  ASSERT_NE(KeymapConfig, nullptr);
  // At load keymaps/current still holds its default: the folder comes from qev.ini itself.
  EXPECT_EQ(KeymapConfig->FilePath(),
            platform::JoinPath(KeymapFolderOf("group\\one"), "config.ini"));
  EXPECT_TRUE(KeymapConfig->Sections("nosynch").paramExists("main_alt_16"));
  // The section K appears in lower case among the settings.
  EXPECT_TRUE(KeymapConfig->Sections("nosynch").paramExists("k"));
  EXPECT_EQ(KeymapConfig->Sections("nosynch").Count(), 24);
}

TEST_F(KeymapsTest, TheAcceleratorFollowsTheSettingAndGoesAtUnload) {
  Start("[main]\r\nblock_control_keys=1\r\n");
  EXPECT_EQ(Reaper.RegisteredAll("accelerator").size(), 1u);
  // Changing the setting at run time is enough: its change handler takes the accelerator away and
  // the next change brings it back, with no reload.
  conf->Sections("main").SetParams("block_control_keys", false);
  EXPECT_TRUE(Reaper.RegisteredAll("accelerator").empty());
  conf->Sections("main").SetParams("block_control_keys", true);
  // The accelerator has to be registered again here, or the check after FreeSettings would pass
  // without anything having been removed.
  ASSERT_EQ(Reaper.RegisteredAll("accelerator").size(), 1u);
  TSectionCommon::FreeSettings();
  EXPECT_TRUE(Reaper.RegisteredAll("accelerator").empty());
}

TEST_F(KeymapsTest, TheAcceleratorHandsNavigationKeysToWindowsOutsideTheMainViews) {
  const platform::Hwnd list = Reaper.WindowNamed("listview");
  // Answer is what REAPER's accelerator protocol expects: -1 passes the key on to the window that
  // has the focus, 0 means the accelerator takes no interest and REAPER handles the key as usual.
  struct Case {
    platform::Hwnd Focus;
    std::uint32_t Message;
    platform::WParam Key;
    int Answer;
  };
  const Case cases[] = {
      {list, platform::WmKeyDown, 40, -1},   // Down
      {list, platform::WmKeyDown, 9, -1},    // Tab (Shift+Tab too: modifiers are not read)
      {list, platform::WmKeyDown, 32, -1},   // Space
      {list, platform::WmKeyDown, 33, -1},   // Page Up
      {list, platform::WmKeyDown, 112, 0},   // F1
      {list, platform::WmKeyDown, 'A', 0},   //
      {list, platform::WmKeyUp, 40, 0},      //
      {list, platform::WmSysKeyDown, 40, 0}, // Alt+Down
      {list, 0x0102, 'a', 0},                // a character
      {Reaper.TrackView(), platform::WmKeyDown, 40, 0}, // REAPER's own view keeps its keys
  };
  for (const Case& c : cases) {
    // The focus is moved to the same window that the message names, so both agree in each case.
    Sim.System().SetFocus(c.Focus);
    TMsg msg{c.Focus, c.Message, c.Key, 0, 0, 0, 0};
    EXPECT_EQ(TSectionCommon::TranslateAccel(&msg, nullptr), c.Answer) << c.Key;
  }
}

TEST_F(KeymapsTest, ChangeHandlersNormaliseFoldersAndFollowTheMultipressRate) {
  Keymap("advanced");
  Start();
  // A doubled separator at the end becomes one backslash, so "scripts//" is stored as "scripts\".
  // The mixed pair in "x/\" and an empty text stay as they are; an empty one does not turn into a
  // lone backslash.
  const std::pair<const char*, const char*> folders[] = {
      {"scripts//", "scripts\\"}, {"a\\b\\\\", "a\\b\\"}, {"x/\\", "x/\\"}, {"", ""}};
  for (const auto& [written, stored] : folders) {
    // The value is read back from the parameter it was written to, so the comparison sees what the
    // change handler left there.
    Keymaps().SetParams("advanced#dir_for_new_algorithms", std::string(written));
    EXPECT_EQ(ValueAsString(Keymaps().GetParams("advanced#dir_for_new_algorithms")), stored)
        << written;
  }
  // The timers must exist before the rate changes, because the test reads the interval from the
  // timer itself. They are shared and not cleaned up by TearDown, hence the Finalize at the end.
  TPressTimers::Init();
  for (const int rate : {0, 4, 2}) {
    conf->Sections("main").SetParams("rate_multipress", rate);
    EXPECT_EQ(TPressTimers::Multipress().Interval(),
              std::chrono::milliseconds(MultipressInterval()));
  }
  TPressTimers::Finalize();
}

TEST_F(KeymapsTest, PendingFilesAreDeletedOnlyInsideReapersResourceFolder) {
  // A second temporary folder that lies outside the one the simulated REAPER reports as its
  // resource folder.
  const common::testing::TTempFolder outside("qev_outside_");
  const std::string foreign = (outside.Path() / "keep.txt").string();
  std::ofstream(foreign) << "mine";
  Folder.Write("old.dll", "x");
  Folder.Write("sub/folder/kept.txt", "x");
  // Five entries separated by "|": a file inside the resource folder, a file outside it, a folder,
  // a path that climbs out through "..", and a file that does not exist. They are dealt with while
  // the settings load, so the results can be checked right after Start.
  Start("[main]\r\ndelete_files=" + Folder.Path("old.dll") + "|" + foreign + "|" +
        Folder.Path("sub/folder") + "|" + Folder.Path("sub/../../") + "|" + Folder.Path("gone") +
        "\r\n");
  EXPECT_FALSE(platform::FileExists(Folder.Path("old.dll")));
  EXPECT_TRUE(platform::FileExists(foreign));
  EXPECT_TRUE(platform::FileExists(Folder.Path("sub/folder/kept.txt")));
  // The list is emptied even though some entries were refused, so the next start does not try them
  // again.
  EXPECT_EQ(ValueAsString(conf->Sections("main").GetParams("delete_files")), "");
  std::string log;
  // The log's file name is not known here, so all files in the folder are joined and searched.
  for (const auto& entry : std::filesystem::directory_iterator(Folder.Path("logs"))) {
    log += common::testing::ReadWholeFile(entry.path());
  }
  EXPECT_NE(log.find("deleted " + Folder.Path("old.dll")), std::string::npos) << log;
  EXPECT_NE(log.find(foreign + " is no file inside REAPER's resource folder"), std::string::npos);
  // A file that is already gone is passed over without a line in the log.
  EXPECT_EQ(log.find(Folder.Path("gone")), std::string::npos);
}

TEST_F(KeymapsTest, VersionTextsComeFromTheAlgorithmsFolder) {
  Keymap("advanced");
  Start();
  // Without version files both texts fall back to zeros. The files written below are found without
  // another Start, and the blanks and line ends around their text are cut off.
  EXPECT_EQ(TSectionCommon::GetScriptVersion(), "0.0.0.0");
  EXPECT_EQ(TSectionCommon::GetKeymapVersion(), "advanced-0.0.0.0");
  Folder.Write("base/algorithms/version.qev", " 3.2.1.0\r\n");
  Folder.Write("base/algorithms/advanced.version.qev", "7\r\n");
  EXPECT_EQ(TSectionCommon::GetScriptVersion(), "3.2.1.0");
  EXPECT_EQ(TSectionCommon::GetKeymapVersion(), "advanced-7");
}

#ifndef _WIN32
// The first folder set makes the program object: none exists before it.
TEST_F(KeymapsTest, LilypondsInstallationFolderBecomesItsBinFolder) {
  Start();
  // A shell script plays the part of LilyPond and prints a version line, which is why the test is
  // not built on Windows.
  Folder.Write("inst/bin/lilypond", "#!/bin/sh\necho 'GNU LilyPond 2.24.1'\n");
  // A file that was just written is not executable, and the script has to be run.
  std::filesystem::permissions(Folder.Path("inst/bin/lilypond"), std::filesystem::perms::owner_all);
  LilypondApp.reset();
  conf->Sections("lilypond").SetParams("library_path", Folder.Path("inst"));
  // The change handler replaces the installation folder with its "bin" folder, the one that holds
  // the program.
  EXPECT_EQ(ValueAsString(conf->Sections("lilypond").GetParams("library_path")),
            platform::JoinPath(Folder.Path("inst"), "bin"));
  ASSERT_NE(LilypondApp, nullptr);
  EXPECT_TRUE(LilypondApp->Initialized());
  // The object is global and would otherwise outlast the temporary folder that it points into.
  LilypondApp.reset();
}
#endif

class ComboBoxDialogTest : public KeymapsTest {
protected:
  // The newest open dialog, or null when none is open. The pointer is borrowed: once a click has
  // closed the dialog it must not be used, so the tests ask again.
  static TDialog* TopDialog() { return DialogStack().empty() ? nullptr : DialogStack().back(); }
  // Asks the combo box itself and not the dialog, so it shows what REAPER's window really holds;
  // -1 means that nothing is selected.
  int Selection(platform::Hwnd combo) {
    return static_cast<int>(Sim.System().SendWindowMessage(combo, platform::CbGetCurSel, 0, 0));
  }
  // Clicks the dialog's button of that position and lets the posted messages arrive.
  void Click(int button) {
    // A failed ASSERT leaves just this helper, not the test that called it.
    ASSERT_NE(TopDialog(), nullptr);
    TopDialog()->Controls(button)->Click();
    Sim.System().RunUntilIdle();
  }
};

TEST_F(ComboBoxDialogTest, AClickMovesTheComboBoxToItsItem) {
  const platform::Hwnd combo = Reaper.WindowNamed("combobox");
  // The combo box starts at item 1, so this order changes the selection in each round: 1 to 2, 2
  // to 0, 0 to 1.
  for (const int item : {2, 0, 1}) {
    TSectionCommon::ShowComboBoxDialog(combo);
    TDialog* dialog = TopDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(dialog->countControls(), 3);
    EXPECT_EQ(dialog->Controls(0)->Name(), "Small");
    EXPECT_EQ(dialog->Focused(), dialog->Controls(Selection(combo)));
    Click(item);
    EXPECT_EQ(TopDialog(), nullptr);
    EXPECT_EQ(Selection(combo), item);
  }
}

TEST_F(ComboBoxDialogTest, ASingleItemStaysChosenAndAnEmptyComboBoxOpensNothing) {
  // The index -1 leaves the combo box without a selection, so the 0 found after the click must
  // come from the dialog. The blanks and the tab around the text test that the button's name is
  // trimmed.
  const platform::Hwnd single = Sim.System().CreateComboBox(nullptr, "single", {"  Only\t"}, -1);
  TSectionCommon::ShowComboBoxDialog(single);
  ASSERT_NE(TopDialog(), nullptr);
  EXPECT_EQ(TopDialog()->Controls(0)->Name(), "Only");
  Click(0);
  EXPECT_EQ(Selection(single), 0);
  TSectionCommon::ShowComboBoxDialog(Reaper.WindowNamed("empty combobox"));
  EXPECT_EQ(TopDialog(), nullptr);
}

// The keyboard hook's Alt+Down in a combo box, through a dialog host that hands it to the
// command system as the extension's host does.
class TComboBoxHost final : public TDialogHost {
public:
  // An empty event: the dialogs in this test run without script handlers.
  TScriptEvent GetEventMethod(TObject*, const std::string&) override { return {}; }
  void ShowComboBoxDialog(platform::Hwnd combo) override {
    TSectionCommon::ShowComboBoxDialog(combo);
  }
};

TEST_F(ComboBoxDialogTest, AltDownOpensItAndDownWithEnterChoosesTheNextItem) {
  // This test does not go through Start, so it loads the language itself. The words searched for
  // at the end come from this file.
  Folder.Write("languages/en.lng", "[English]\r\n_app_expanded=expanded\r\n"
                                   "_app_selected=selected\r\n_app_collapsed=collapsed\r\n");
  lang = std::make_unique<TLang>();
  lang->LoadList();
  lang->Init(0);
  std::vector<std::string> spoken;
  SetScreenreaderMode(srComInterfaces);
  SetScreenreaderMuted(false);
  // Speech goes into a local list instead of a screen reader. The function holds a reference to
  // that list, so the queue must be cleared before the test returns.
  SpeechQueue = {[&](const std::string& text) { spoken.push_back(text); }, [] {}};
  // Lets 200 ms of simulated time pass so that delayed speech arrives, then returns the lines
  // joined with "|" and empties the list. Each call therefore gives just what was spoken since the
  // one before.
  const auto said = [&] {
    Sim.System().RunFor(200ms);
    std::string text;
    for (const std::string& line : spoken) {
      text += Trim(line) + "|";
    }
    spoken.clear();
    return text;
  };
  TComboBoxHost host;
  SetDialogHost(&host);
  InstallKeyboardHook();
  const platform::Hwnd combo = Reaper.WindowNamed("combobox");
  Sim.System().SetFocus(combo);
  const auto press = [&](int key) {
    Sim.System().InjectKey(key, true);
    Sim.System().InjectKey(key, false);
    Sim.System().RunUntilIdle();
  };
  // Alt stays down while Down is pressed and released, so the hook sees the combination and not
  // two single keys.
  Sim.System().InjectKey(0x12, true); // Alt
  press(0x28);                        // Down
  Sim.System().InjectKey(0x12, false);
  Sim.System().RunUntilIdle();
  TDialog* dialog = TopDialog();
  // The outcome is kept in variables and the fatal check waits until after the cleanup. Leaving
  // the test early would keep the keyboard hook installed, along with pointers to the local host
  // and list.
  const bool opened = dialog != nullptr;
  const std::string opening = said();
  if (opened) {
    EXPECT_EQ(dialog->Focused(), dialog->Controls(1));
    press(0x28); // Down
    EXPECT_EQ(dialog->Focused(), dialog->Controls(2));
    // Throws away what the move to the next item spoke, so that "closing" holds just the text that
    // Enter causes.
    said();
    press(0x0D); // Enter
  }
  const std::string closing = said();
  EXPECT_EQ(TopDialog(), nullptr);
  // The hook goes first, then the host it calls, which is a local object of this test.
  RemoveKeyboardHook();
  SetDialogHost(nullptr);
  SpeechQueue = {};
  ScreenreaderDone();
  SetScreenreaderMode(srNone);
  ScreenreaderDone();
  EXPECT_NE(opening.find("expanded"), std::string::npos) << opening;
  EXPECT_NE(opening.find("Medium"), std::string::npos) << opening;
  EXPECT_NE(closing.find("selected"), std::string::npos) << closing;
  EXPECT_NE(closing.find("collapsed"), std::string::npos) << closing;
  ASSERT_TRUE(opened);
  // The dialog opened on item 1 and Down moved one further, so Enter chooses item 2.
  EXPECT_EQ(Selection(combo), 2);
}

} // namespace
} // namespace qev::ext::testing
