// Sections and commands as REAPER sees them: the names they register and take back, the done
// flag of handlers, what the hooks answer before the first swap, with the extension off, in
// training mode and for a command re-triggering its own action, and the toggle states REAPER
// asks for while a new set of sections is being built.
#include "extension/commands/section_main.h"
#include "tests/extension/commands/command_model_fixture.h"

namespace qev::ext::testing {
namespace {

// A section's prefix goes in after QEV_ for the extension's own names, as in QEV_VD_COPY_KEYCHAIN,
// while a bare REAPER number gets just the prefix, as in MX_40001. The main section adds none.
// Registering a name a second time gives back the same id, which is what the loop relies on to
// compare ids.
TEST_F(CommandModel, CommandNamesFollowTheSectionPrefix) {
  const int named = sim::RegisterNamedCommand("QEV_X");
  sim::SetActionText(sim::MainSectionId, named, "Test: X");
  TSection* dialogs = TSection::Create("SectionVirtualDialogs", 43734, "vd");
  TCommand* copy = Main->AddBuiltinCommand("copy_keychain", &TSectionMain::CopyKeychainExecute, -1);
  struct Case {
    TCommand* Command;
    const char* Name;
  };
  const Case cases[] = {
      {copy, "QEV_COPY_KEYCHAIN"},
      {dialogs->ShareCommand(copy), "QEV_VD_COPY_KEYCHAIN"},
      {Explorer->addActions("40001"), "MX_40001"},
      {Explorer->addActions("_QEV_X"), "QEV_MX_X"},
      {Main->newCycle("zoom", {}), "QEV_CYCLICSWITCHINGS_ZOOM"},
      {Main->newCmd("next", "Next", {}, "", -1), "QEV_NEXT"},
  };
  for (const Case& c : cases) {
    ASSERT_NE(c.Command, nullptr) << c.Name;
    EXPECT_EQ(c.Command->Name(), c.Name);
    EXPECT_EQ(c.Command->ID, sim::RegisterNamedCommand(c.Name)) << c.Name;
  }
  // The shared copy is listed in the virtual dialogs' action list.
  EXPECT_EQ(dialogs->FindCommand(cases[1].Command->ID), cases[1].Command);
  EXPECT_FALSE(reaper_calls::ActionText(cases[1].Command->ID, dialogs->info()).empty());
}

TEST_F(CommandModel, FreeingASectionTakesBackEveryRegistration) {
  TSection* own = TSection::Create("mysection");
  const std::int32_t id = own->UniqueId();
  EXPECT_GT(id, 10000);
  EXPECT_EQ(reaper_calls::SectionFromUniqueID(id), own->info());
  TCommand* a = own->newCmd("a", "A", {}, "", 0);
  // The shared command belongs to the main section. Freeing this one must leave its registrations
  // alone, and the counts of 1 at the end check that.
  own->ShareCommand(Enabled);
  own->addActions("40001");
  EXPECT_FALSE(reaper_calls::ActionText(a->ID, own->info()).empty());
  const std::int32_t aId = a->ID;
  const std::size_t before = Reaper->Registrations().size();
  delete own;
  std::map<std::string, int> balance;
  for (const sim::Registration& r : Reaper->Registrations()) {
    if (r.Key.starts_with("API") || r.Key.starts_with("-API")) {
      continue;
    }
    // The log keeps both directions as separate entries: "command_id" adds 1 and "-command_id"
    // subtracts 1, so a kind that was fully taken back sums to 0.
    balance[r.Key.starts_with("-") ? r.Key.substr(1) : r.Key] += r.Key.starts_with("-") ? -1 : 1;
  }
  EXPECT_GT(Reaper->Registrations().size(), before);
  // Everything but the commands of the sections still alive was taken back.
  EXPECT_EQ(balance["accel_section"], 0);
  EXPECT_EQ(reaper_calls::SectionFromUniqueID(id), nullptr);
  EXPECT_NE(aId, 0);
  EXPECT_TRUE(reaper_calls::ActionText(aId, reaper_calls::SectionFromUniqueID(id)).empty());
  // Main and the media explorer still hold one own command (qev_enabled): one registration
  // each of command_id and custom_action left.
  EXPECT_EQ(balance["command_id"], 1);
  EXPECT_EQ(balance["custom_action"], 1);
}

// HookCommand2 answers true in all three cases: when the handler leaves done false, or throws,
// REAPER's action runs within the call and the key still counts as handled. A throwing handler
// adds one error and is treated as not done.
TEST_F(CommandModel, TheHandlerDecidesWhetherREAPERsActionRuns) {
  Publish();
  struct Case {
    const char* Name;
    std::function<void(bool&)> Handler;
    bool NativeRuns;
    std::size_t Errors;
  };
  const Case cases[] = {
      {"done", [](bool& done) { done = true; }, false, 0},
      {"left", [](bool&) {}, true, 0},
      {"throws", [](bool&) { throw std::runtime_error("broken"); }, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::size_t before = NativeRuns().size();
    Algorithms.Errors.clear();
    TCommand* command = Main->addCmd("40285", [&c](TCommand&, bool& done) { c.Handler(done); });
    ASSERT_NE(command, nullptr);
    EXPECT_TRUE(HookCommand2(Main->info(), 40285, -1, -1, -1, MainHwnd));
    EXPECT_EQ(NativeRuns().size() - before, c.NativeRuns ? 1u : 0u);
    EXPECT_EQ(Algorithms.Errors.size(), c.Errors);
    if (c.Errors != 0) {
      EXPECT_EQ(Algorithms.Errors[0], "onCommandExecute: broken");
    }
    // Each case hooks the same action, 40285, so the command is removed before the next case adds
    // its own. Its handler also refers to the loop's c.
    delete command;
  }
}

// Nothing has been published here, so even the extension's own switch is answered with the spoken
// text and a beep instead of running. 40346 is the exception: it is declined in silence and left
// to REAPER.
TEST_F(CommandModel, BeforeTheFirstSwapEveryCommandSpeaksPleaseWait) {
  struct Case {
    const char* Name;
    std::function<bool()> Call;
    bool Handled;
    bool Speaks;
  };
  const Case cases[] = {
      {"hook2", [this] { return HookCommand2(Main->info(), 40001, -1, -1, -1, MainHwnd); }, true,
       true},
      {"own", [this] { return HookCommand2(Main->info(), Enabled->ID, 0, 0, 0, nullptr); }, true,
       true},
      {"hook 40001", [] { return HookCommand(40001, 0); }, true, true},
      {"hook 40346", [] { return HookCommand(40346, 0); }, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Spoken.clear();
    Beeps.Count = 0;
    EXPECT_EQ(c.Call(), c.Handled);
    EXPECT_EQ(Spoken.size(), c.Speaks ? 1u : 0u);
    EXPECT_EQ(Beeps.Count, c.Speaks ? 1 : 0);
    if (c.Speaks && !Spoken.empty()) {
      EXPECT_EQ(Spoken[0], lang->get("_app_please_wait", g_male));
    }
  }
  EXPECT_TRUE(Runs.empty());
}

// Answering false hands 40285 back to REAPER, and "next" does not run. The switch must still
// answer, or it could not be used to turn the extension on again.
TEST_F(CommandModel, WithTheExtensionOffOnlyItsSwitchRuns) {
  Attach(40285, "next");
  Publish();
  ExtensionEnabled = false;
  EXPECT_FALSE(HookCommand2(Main->info(), 40285, -1, -1, -1, MainHwnd));
  EXPECT_TRUE(HookCommand2(Main->info(), Enabled->ID, -1, -1, -1, MainHwnd));
  EXPECT_EQ(Runs, (std::vector<std::string>{"qev_enabled"}));
  ExtensionEnabled = true;
}

TEST_F(CommandModel, HookCommandLeavesNamedCommandsToTheOtherHook) {
  Publish();
  EXPECT_FALSE(HookCommand(Enabled->ID, 0));
  EXPECT_TRUE(Runs.empty());
}

// The handler's own trigger of 40285 must go past the extension, or it would call itself without
// end. RunAction enters the handler (runs is 1), Main_OnCommand runs REAPER's action once, and
// done = true keeps the outer call from running it a second time.
TEST_F(CommandModel, AnAlgorithmRetriggeringItsOwnActionReachesREAPER) {
  int runs = 0;
  Main->addCmd("40285", [&runs](TCommand&, bool& done) {
    ++runs;
    ReaperApi.Main_OnCommand != nullptr
        ? reinterpret_cast<void (*)(int, int)>(ReaperApi.Main_OnCommand)(40285, 0)
        : void();
    done = true;
  });
  Publish();
  Reaper->RunAction(40285);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(NativeRuns(), (std::vector<int>{40285}));
  EXPECT_TRUE(CommandState.PassList.empty());
}

// Training mode speaks REAPER's text for the action, so Runs gets no "next". The training command
// itself is exempt and still runs, since it is the way out of the mode.
TEST_F(CommandModel, TrainingModeDescribesKeysInsteadOfRunningThem) {
  Attach(40285, "next");
  TCommand* training = Main->AddBuiltinCommand("training_mode", Count("training"), -1);
  CommandState.TrainingModeCommand = training;
  CommandState.TrainingMode = true;
  Publish();
  EXPECT_TRUE(HookCommand2(Main->info(), 40285, -1, -1, -1, MainHwnd));
  EXPECT_EQ(Spoken, (std::vector<std::string>{"Go to next track"}));
  // A key REAPER has no text for is left to REAPER.
  EXPECT_FALSE(HookCommand2(Main->info(), 49999, -1, -1, -1, MainHwnd));
  EXPECT_TRUE(HookCommand2(Main->info(), training->ID, -1, -1, -1, MainHwnd));
  EXPECT_EQ(Runs, (std::vector<std::string>{"training"}));
  CommandState.TrainingMode = false;
}

TEST_F(CommandModel, ToggleActionAnswersFromThePublishedSectionsOnly) {
  TCommand* first = Main->newCmd("toggled", "T", {}, "", 1);
  Publish();
  EXPECT_EQ(ToggleAction(first->ID), 1);
  EXPECT_EQ(ToggleAction(40001), -1);
  // A compile fills another list with the same command (same id), switched off.
  auto next = std::make_unique<TSectionList>();
  // New sections join the list set as current, so from here on they go into next while the
  // published list keeps answering.
  TSectionLists::SetCurrent(next.get());
  TSection* nextMain = TSection::CreateWithInfo("sectionMain", Main->info(), "");
  // The same name registers the same id, so the two lists disagree about one id: its state is 1 in
  // the published list and 0 in the new one.
  TCommand* again = nextMain->newCmd("toggled", "T", {}, "", 0);
  ASSERT_EQ(again->ID, first->ID);
  EXPECT_EQ(ToggleAction(first->ID), 1);
  // After the swap the new list answers; the last section holding the id decides.
  TSection* other = TSection::CreateWithInfo("sectionMidiEditor", nullptr, "");
  other->ShareCommand(again);
  other->newCmd("x", "X", {}, "", -1);
  // Publish hands back the former list, whose sections are then deleted below. Since next is moved
  // from here, the current list has to be pointed at the published one.
  std::unique_ptr<TSectionList> old = TSectionLists::Publish(std::move(next), &Algorithms, true);
  TSectionLists::SetCurrent(const_cast<TSectionList*>(TSectionLists::Published()));
  EXPECT_EQ(ToggleAction(first->ID), 0);
  while (!old->empty()) {
    TSection* first = old->front();
    old->erase(old->begin());
    delete first;
  }
  TSectionLists::FreeRetired();
}

// 40001 is not one of Main's own commands, but REAPER names it there, so it exists; 99999 is
// neither. An own id counts in its own section: the explorer answers false for Main's command, by
// id and by name.
TEST_F(CommandModel, ANumericCommandExistsWhenTheSectionHoldsItOrREAPERNamesIt) {
  TCommand* own = Main->newCmd("mine", "Mine", {}, "", -1);
  Explorer->addCmd("40001", {});
  struct Case {
    TSection* Section;
    std::int32_t Id;
    bool Exists;
  };
  const Case cases[] = {
      {Main, own->ID, true},    {Main, 40001, true},        {Main, 99999, false},
      {Explorer, 40001, false}, {Explorer, own->ID, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.Section->CommandExists(c.Id), c.Exists) << c.Section->objectName() << " " << c.Id;
  }
  EXPECT_TRUE(Main->CommandExists("_QEV_MINE"));
  EXPECT_FALSE(Explorer->CommandExists("_QEV_MINE"));
}

} // namespace
} // namespace qev::ext::testing

namespace qev::ext::testing {
namespace {

// Each section created without an id takes the counter plus one and stores it in the keymap
// settings under its name, with a leading "Section" cut off: SectionVirtualDialogs is saved as
// VirtualDialogs, while mysection stays as it is. The value is in the file on disk without a
// separate save.
TEST_F(CommandModel, ACreatedSectionsIdGoesToTheKeymapSettings) {
  Folder.Write("keymaps/keymap.ini", "");
  TConfigManager keymaps("keymap", Folder.Path("keymaps"));
  CommandState.KeymapSettings = &keymaps;
  const std::int32_t before = CommandState.SectionIdCounter;
  TSection* mine = TSection::Create("mysection");
  TSection* dialogs = TSection::Create("SectionVirtualDialogs");
  EXPECT_EQ(mine->UniqueId(), before + 1);
  EXPECT_EQ(dialogs->UniqueId(), before + 2);
  TConfigSection& sections = keymaps.Sections("sections");
  EXPECT_EQ(ValueAsInt(sections.GetParams("mysection")), before + 1);
  EXPECT_EQ(ValueAsInt(sections.GetParams("VirtualDialogs")), before + 2);
  EXPECT_EQ(ValueAsInt(sections.GetParams("SectionVirtualDialogs")), 0);
  EXPECT_NE(Folder.Read("keymaps/keymap.ini").find("=" + std::to_string(before + 2)),
            std::string::npos);
  // A section REAPER already has is wrapped, not registered again.
  TSection* wrapped = TSection::Create("again", static_cast<std::uint32_t>(before + 1));
  EXPECT_EQ(wrapped->info(), mine->info());
  // The settings object is a local of this test, so the pointer in CommandState is cleared before
  // the object goes out of scope.
  CommandState.KeymapSettings = nullptr;
}

} // namespace
} // namespace qev::ext::testing
