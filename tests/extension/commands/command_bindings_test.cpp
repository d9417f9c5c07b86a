// Sections and commands driven by a script over the command model: ids given as numbers, texts
// and floats alike, the lists that skip empty entries, long presses of unknown sources, a
// command's gag, and errors reported at the member while the script goes on.
#include "extension/commands/reacommands.bindings.h"
#include "extension/commands/reacommands.hooks.h"
#include "extension/commands/reamenus.h"
#include "extension/commands/reamenus.route.h"
#include "extension/host/configuration.h"
#include "extension/host/language.h"
#include "extension/model/ureaper.h"
#include "platform/files.h"
#include "sim/reaper/sim_keys.h"
#include "tests/extension/commands/command_model_fixture.h"

#include <filesystem>
#include <limits>

namespace qev::ext::testing {
namespace {

// Each test compiles a small script with a fresh engine and compares the result with the command
// model beneath it. Spoken texts and reported errors go into one Output list, so a test can check
// their order as well as their wording. Run executes the main block; Call then enters single
// routines of the same program.
class CommandBindings : public CommandModel {
protected:
  CommandBindings() { ReaperOptions.ResourcePath = Folder.Path("resources"); }
  void SetUp() override {
    CommandModel::SetUp();
    Host.Sections = Building.get();
    Host.Say = [this](const std::string& text, bool) { Output.push_back(text); };
    Engine = std::make_unique<script::Engine>();
    Engine->OnHostError = [this](const std::string& where, const std::string& message) {
      Output.push_back("error " + where + ": " + message);
    };
    RegisterFrameBindings(*Engine, Host);
    RegisterGlobalBindings(*Engine, "/keymaps/advanced");
    RegisterSettingsBindings(*Engine);
    RegisterMenuBindings(*Engine);
  }
  void TearDown() override {
    // Reset here, not left to the destructor: members are destroyed after TearDown, when the model
    // that the bindings point to would already be torn down.
    Engine.reset();
    CommandModel::TearDown();
  }
  // Compiles the program and runs its main block.
  void Run(const std::string& program) {
    // An ASSERT in a helper returns from the helper alone. After a failed compile the test body
    // still goes on, with the failure recorded.
    ASSERT_TRUE(Engine->Compile(program)) << Engine->ErrorMessage();
    ASSERT_TRUE(Engine->Run()) << Engine->ErrorMessage();
  }
  // Looks the routine up in the program that Run compiled last, so Run must come first. Programs
  // used this way may have an empty main block.
  void Call(const std::string& routine) {
    script::Value none;
    ASSERT_TRUE(Engine->CallRoutine(Engine->FindRoutine(routine), {}, &none))
        << Engine->ErrorMessage();
  }

  TFrameHost Host;
  std::unique_ptr<script::Engine> Engine;
  std::vector<std::string> Output;
};

TEST_F(CommandBindings, AnIdAsNumberAsDecimalTextAndAsWholeFloatRunsTheSameCommand) {
  Attach(40001, "play");
  Publish();
  Run(R"({
  say.text(BoolToStr(sectionMain.CommandExecute(40001)));
  say.text(BoolToStr(sectionMain.CommandExecute("40001")));
  say.text(BoolToStr(sectionMain.CommandExecute(40001.0)));
  say.text(BoolToStr(sectionMain.CommandExists(40001)) + " " +
           BoolToStr(sectionMain.CommandExists("40001")) + " " +
           BoolToStr(sectionMain.CommandExists(40001.0)));
})");
  EXPECT_EQ(Runs, (std::vector<std::string>{"play", "play", "play"}));
  // BoolToStr writes true as "-1", so the fourth line is three successful CommandExists checks
  // joined by spaces.
  EXPECT_EQ(Output, (std::vector<std::string>{"-1", "-1", "-1", "-1 -1 -1"}));
}

TEST_F(CommandBindings, TheTestProcedureTakesTheUsersOwnKeysOutAndBeepsOnlyWhenItRan) {
  // The two lines differ in their last field, 3 and 0. The second call copies just the line ending
  // in 3 to the local file, once main_alt_3 has sync_mode=1.
  Folder.Write("resources/reaper-kb.ini", "KEY 1 66 40001 3\r\nKEY 1 67 40002 0\r\n");
  Run(R"(void check() { test; say.text("on"); } { })");
  const std::string local = Folder.Path("configurations/advanced-local.ReaperKeyMap");
  // The keymap is synchronized in full: there is nothing of the user's to keep.
  Call("check");
  EXPECT_EQ(Beeps.Count, 0);
  EXPECT_FALSE(platform::FileExists(local));

  Folder.Write("configurations/qev.ini", "[keymaps]\r\nadvanced#synchronization=partial\r\n");
  Folder.Write("configurations/advanced-keymap.ini", "[main_alt_3]\r\nsync_mode=1\r\n");
  Call("check");
  EXPECT_EQ(Beeps.Count, 1);
  EXPECT_EQ(Folder.Read("configurations/advanced-local.ReaperKeyMap"), "KEY 1 66 40001 3\r\n");
  // REAPER's own file stays as it is.
  EXPECT_EQ(Folder.Read("resources/reaper-kb.ini"), "KEY 1 66 40001 3\r\nKEY 1 67 40002 0\r\n");

  // A file that cannot be written is reported at the procedure, without a beep, and the script
  // goes on.
  std::filesystem::remove(local);
  // A directory standing at the file's path makes the write fail without touching permissions. The
  // file from the second stage has to be removed first, since a directory cannot be made over it.
  std::filesystem::create_directories(local);
  Output.clear();
  Call("check");
  EXPECT_EQ(Beeps.Count, 1);
  ASSERT_EQ(Output.size(), 2u);
  EXPECT_TRUE(Output[0].starts_with("error funcAndProc.TEST: ")) << Output[0];
  EXPECT_EQ(Output[1], "on");
}

// Covers both ways to make a section: without an id it gets the counter plus one, and with 32063,
// an id REAPER already has, it takes over that section's info. Both are appended to the list being
// built.
TEST_F(CommandBindings, ASectionAScriptMakesTakesTheNextIdOrWrapsREAPERsAndJoinsTheList) {
  const std::int32_t counter = CommandState.SectionIdCounter;
  const std::size_t before = Building->size();
  Run(R"({
  TSection mine = new TSection("sectionMine");
  mine.newCmd(["go"], "", "Go");
  say.text(mine.objectName + " " + IntToStr(mine.ID) + " " + IntToStr(mine.Count));
  TSection explorer = new TSection("explorerToo", 32063, "mx");
  say.text(explorer.objectName + " " + IntToStr(explorer.ID) + " " + explorer.Name);
})");
  const std::int32_t made = counter + 1;
  // Put back before the checks, because the ASSERT below can leave the test early and the counter
  // would then stay moved.
  CommandState.SectionIdCounter = counter;
  EXPECT_EQ(Output, (std::vector<std::string>{"sectionMine " + std::to_string(made) + " 1",
                                              "explorerToo 32063 " + Explorer->Name()}));
  // The new section is REAPER's now; the media explorer's was only wrapped.
  EXPECT_NE(sim::RegisteredKeySection(made), nullptr);
  ASSERT_EQ(Building->size(), before + 2);
  EXPECT_EQ((*Building)[before]->objectName(), "sectionMine");
  EXPECT_EQ((*Building)[before + 1]->info(), Explorer->info());
}

// Of the six entries two become commands: the text "40001" and the number 40042. The empty text,
// "0", 40002 and the unknown name are passed over without an error, as the empty Output confirms.
TEST_F(CommandBindings, ActionsJoinTheSectionSkippingEmptyZeroAndActionsWithoutText) {
  const int before = Main->Count();
  Run(R"({ sectionMain.addActions(["40001", "", "0", 40042, 40002, "_NO_SUCH_ACTION"]); })");
  ASSERT_EQ(Main->Count(), before + 2);
  EXPECT_TRUE(Output.empty());
  EXPECT_EQ(Main->Command(before).Desc(), "Track: Insert new track");
  EXPECT_EQ(Main->Command(before + 1).Desc(), "Transport: Go to start of project");
  // Each runs REAPER's action it names.
  Publish();
  Main->Command(before + 1).execute(false);
  EXPECT_EQ(NativeRuns(), (std::vector<int>{40042}));
}

TEST_F(CommandBindings, TheActionListOpensOverTheWindowAroundTheFocus) {
  // The focus goes to a child so that the parent check means something: with the focus on the main
  // window itself, passing the focused window straight on would give the same result.
  const platform::Hwnd control =
      Sim.System().CreateChildWindow(MainHwnd, "REAPERTrackListWindow", "tracks", {});
  Sim.System().SetFocus(control);
  Run(R"({ sectionMain.showActionList(); SectionMediaExplorer.showActionList(); })");
  const std::vector<sim::ShownActionList> shown = sim::ShownActionLists();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].Section, 0);
  EXPECT_EQ(shown[0].Parent, MainHwnd);
  EXPECT_EQ(shown[1].Section, sim::MediaExplorerSectionId);
  EXPECT_EQ(shown[1].Parent, MainHwnd);
}

// The chain is 40285 followed by 40286, with 40042 as its target. A simulated key supplies the
// first step and a script's execute(true) the second, so both sources must feed the same chain
// state.
TEST_F(CommandBindings, AGaggedExecuteCompletesAKeyChainTheKeysBegan) {
  Attach(40285, "a");
  TCommand* second = Attach(40286, "b");
  Attach(40042, "chain");
  Main->newKeychain("40042", {"40285", "40286"});
  Publish();
  InstallKeyboardHook();
  Run(R"(
void gagged(TCommand c) { c.execute(true); }
{ }
)");
  Key(VkF5, 40285, 20ms);
  Wait(50ms);
  std::vector<script::Value> args{script::Value::Object(second, Engine->FindClass("TCommand"))};
  script::Value none;
  ASSERT_TRUE(Engine->CallRoutine(Engine->FindRoutine("gagged"), args, &none))
      << Engine->ErrorMessage();
  // Time must pass before the check, both for the chain's target to run and for a wrongly run "b"
  // to show up.
  Wait(1s);
  // The gag kept the command itself from running; the chain it completed ran its target.
  EXPECT_EQ(Runs, (std::vector<std::string>{"a", "chain"}));
}

TEST_F(CommandBindings, ListsSkipEmptyAndZeroEntries) {
  const int before = Main->Count();
  Run(R"({ sectionMain.addCommands(["play_it", "", "0"]); say.text(IntToStr(sectionMain.Count)); })");
  ASSERT_EQ(Main->Count(), before + 1);
  EXPECT_EQ(Main->Command(before).Name(), "QEV_COMMAND_PLAY_IT");
  EXPECT_EQ(Output, (std::vector<std::string>{std::to_string(before + 1)}));
}

TEST_F(CommandBindings, ALongPressOfAnUnknownSourceAddsNothingAndSaysNothing) {
  Run(R"({
  sectionMain.newLongpress("_NO_SUCH_COMMAND", "40002");
  sectionMain.newLongpress("40001", "_NO_SUCH_COMMAND");
  sectionMain.newLongpress("40001", "40002");
})");
  EXPECT_TRUE(Output.empty());
  EXPECT_EQ(Main->LongPressTarget(40001).first, 40002);
  EXPECT_EQ(Main->LongPressSource(40002), 40001);
}

TEST_F(CommandBindings, ExecuteRunsTheCommandAndWithGagLeavesItToTheKeyChains) {
  TCommand* command = Attach(40001, "play");
  Publish();
  Run(R"(
void run(TCommand c) { c.execute(); say.text(c.Name + " " + IntToStr(c.ID) + " " + c.Owner.objectName); }
void gagged(TCommand c) { c.execute(true); }
{ }
)");
  std::vector<script::Value> args{script::Value::Object(command, Engine->FindClass("TCommand"))};
  script::Value none;
  ASSERT_TRUE(Engine->CallRoutine(Engine->FindRoutine("run"), args, &none))
      << Engine->ErrorMessage();
  EXPECT_EQ(Runs, (std::vector<std::string>{"play"}));
  EXPECT_EQ(Output.back(), "#40001 40001 sectionMain");
  // No key chain is waiting for 40001, so the gagged call has nothing to run and Runs still holds
  // just the "play" from the first routine.
  ASSERT_TRUE(Engine->CallRoutine(Engine->FindRoutine("gagged"), args, &none))
      << Engine->ErrorMessage();
  EXPECT_EQ(Runs, (std::vector<std::string>{"play"}));
}

// Since "plaid" matches no routine, addCmd leaves the section as it was, and the count rises by
// one, from newCmd alone. The statement after the failed call still runs, so the error stands
// before "on".
TEST_F(CommandBindings, AMisspeltHandlerIsReportedAtTheMemberAndTheScriptGoesOn) {
  const int before = Main->Count();
  Run(R"(
void played(TCommand sender, bool &done) { done = true; }
{
  sectionMain.addCmd(["40001"], "plaid");
  say.text("on");
  sectionMain.newCmd(["mine"], "played", "Mine", "x");
  say.text(IntToStr(sectionMain.Count));
})");
  EXPECT_EQ(Main->Count(), before + 1);
  EXPECT_EQ(Output,
            (std::vector<std::string>{"error TSection.ADDCMD: Method event not found: plaid", "on",
                                      std::to_string(before + 1)}));
}

TEST_F(CommandBindings, LanguageTextsByTheScriptsIdentifierWithTheirPluralByNumber) {
  // The script asks for "hello" while the file's key is "_app_hello": the prefix is added on
  // lookup. The brackets hold the forms to choose from: 1 gives "file", 3 gives "files" and 5
  // gives "files of many".
  Folder.Write("languages/en.lng", "[English]\r\n_app_hello=hello\r\n"
                                   "_app_files=%d [file|files|files of many]\r\n");
  lang->LoadList();
  ASSERT_FALSE(lang->Items.empty());
  lang->Init(0);
  Run(R"({
  say.text(lang.get("hello") + "|" + lang.get("hello", g_male, lang_no_numeric) + "|" + lang.ID);
  say.text(lang.get("files", g_male, 3) + "|" + lang.get("files", g_male, 1) + "|" +
           lang.get("files", g_male, 5));
  say.lang("files", g_male, 3);
  say.lang("hello");
})");
  EXPECT_EQ(Output, (std::vector<std::string>{"hello|hello|en", "3 files|1 file|5 files of many"}));
  // Texts from say.lang land in Spoken and not in Output, because they do not pass through
  // Host.Say as those of say.text do.
  EXPECT_EQ(Spoken, (std::vector<std::string>{"3 files", "hello"}));
}

// The receiver decides which hook is called: conf takes a section name and reaches ShowManager, a
// section takes the speak flag and reaches ShowSection. Left out, the flag is true, as the call on
// "beep" shows.
TEST_F(CommandBindings, ShowIsTheManagersWithASectionNameAndTheSectionsWithTheSpeakFlag) {
  std::vector<std::string> shown;
  TSettingsDialogHook hook;
  hook.ShowManager = [&shown](TConfigManager& manager, std::string_view name) {
    shown.push_back("manager " + manager.Name() + " " + std::string(name));
  };
  hook.ShowSection = [&shown](TConfigSection& section, bool speak, TDialog* dialog) {
    shown.push_back("section " + section.Name() + (speak ? " spoken" : " quiet") +
                    (dialog == nullptr ? "" : " into a dialog"));
  };
  SetSettingsDialogHook(hook);
  Run(R"({ conf.Show("main"); conf.Sections["main"].Show(false); conf["beep"].Show(); })");
  // The hook's lambdas hold a reference to the local list, so the hook is cleared before the test
  // ends.
  SetSettingsDialogHook({});
  EXPECT_EQ(shown, (std::vector<std::string>{"manager qev main", "section main quiet",
                                             "section beep spoken"}));
  EXPECT_TRUE(Output.empty());
}

// The script variable kept holds one entry across three calls into the script: fill makes it, the
// click reads it, and clear destroys it and reads it once more. Reading the destroyed entry
// reports an error and yields an empty text, so the last line is "[]".
TEST_F(CommandBindings, TheMenuTakesEntriesWithHandlersByNameAndAClearedEntryIsRefused) {
  Publish();
  ConnectMainMenu();
  reaper::CreateMainMenu();
  auto* menu = dynamic_cast<TReaMainMenu*>(reaper::mainMenu());
  ASSERT_NE(menu, nullptr);
  Run(R"(
TReaCommandMenu kept;
void clicked(TObject sender) { say.text("clicked " + kept.Name); }
void fill() {
  TReaSubMenu more = reaper.mainMenu.addSubMenu("more");
  kept = more.addCommandMenu("hello", "clicked");
  more.addCommandMenu("misspelt", "clikced");
  kept.Checked = true;
  kept.Data = 5;
  say.text(IntToStr(more.Count) + " " + more[0].Name + " " + IntToStr(kept.Data) + " " +
           more.Owner.Name);
}
void clear() { reaper.mainMenu.Clear(); say.text("[" + kept.Name + "]"); }
{ }
)");
  Call("fill");
  EXPECT_EQ(Output, (std::vector<std::string>{
                        "error TReaMenus.ADDCOMMANDMENU: Method event not found: clikced",
                        "1 hello 5 " + menu->Name()}));
  auto* more = dynamic_cast<TReaSubMenu*>(menu->GetItems(0));
  ASSERT_NE(more, nullptr);
  auto* hello = dynamic_cast<TReaCommandMenu*>(more->GetItems(0));
  ASSERT_NE(hello, nullptr);
  EXPECT_TRUE(hello->GetChecked());
  Output.clear();
  ASSERT_TRUE(ClickMenuEntry(hello->CommandId()));
  EXPECT_EQ(Output, (std::vector<std::string>{"clicked hello"}));
  Output.clear();
  Call("clear");
  EXPECT_EQ(Output,
            (std::vector<std::string>{"error TReaMenus.NAME: The object no longer exists", "[]"}));
  reaper::FreeMainMenu();
  DisconnectMainMenu();
  RemoveHooks();
  // The menu's id range stays until the next menu is made; the next test's commands reuse ids.
  CommandState.MenuIdLow = std::numeric_limits<std::int32_t>::max();
  // With low above high no id lies within the range, so it counts as empty.
  CommandState.MenuIdHigh = std::numeric_limits<std::int32_t>::min();
}

} // namespace
} // namespace qev::ext::testing
