// A command system over the simulated REAPER in virtual time: the main section and the media
// explorer's wrapped, the built-in switch command, speech collected as text, keys pressed through
// the keyboard hook and the command hook as REAPER sends them.
#pragma once

#include "extension/commands/reacommands.h"
#include "extension/commands/reacommands.press.h"
#include "extension/commands/reacommands.reaper.h"
#include "extension/commands/reacommands.sections.h"
#include "extension/dialogs/keyboardhook.h"
#include "extension/host/configuration.h"
#include "extension/host/funcs.desktop.h"
#include "extension/host/funcs.timing.h"
#include "extension/host/language.h"
#include "extension/host/reaper_qev.h"
#include "extension/host/screenreader.h"
#include "platform/win_sim.h"
#include "sim/reaper/sim_actions.h"
#include "sim/reaper/sim_keys.h"
#include "sim/reaper/sim_project.h"
#include "sim/reaper/sim_reaper.h"
#include "tests/extension/host/host_test_folder.h"

#include <chrono>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qev::ext::testing {

using namespace std::chrono_literals;

// Virtual-key codes the tests press.
constexpr int VkF5 = 0x74, VkF6 = 0x75, VkShift = 0x10;

class TFakeAlgorithms final : public TCompiledAlgorithms {
public:
  std::vector<std::string> Errors;
  std::vector<std::int32_t> Opened;
  void ReportError(std::string_view where, std::string_view message) override {
    Errors.push_back(std::string(where) + ": " + std::string(message));
  }
  bool OpenAlgorithmSource(KbdSectionInfo*, std::int32_t id) override {
    Opened.push_back(id);
    return true;
  }
};

// Counts the system beeps.
class TBeeps final : public TDesktopShell {
public:
  int Count = 0;
  bool ShellOpen(const std::string&) override { return false; }
  bool StartProcess(const std::string&, const std::vector<std::string>&) override { return false; }
  std::optional<TBrowser> DefaultBrowser() override { return std::nullopt; }
  void MessageBeep() override { ++Count; }
};

class CommandModel : public ::testing::Test {
protected:
  void SetUp() override {
    RememberUiThread();
    fPreviousDesktop = InstallDesktopShell(&Beeps);
    sim::ResetActions();
    sim::ResetKeySections();
    Reaper = std::make_unique<sim::SimReaper>(ReaperOptions);
    ASSERT_TRUE(ImportReaperApi(Reaper->PluginInfo()));
    // REAPER asks the extension's hooks first whenever it runs an action.
    Reaper->PluginInfo()->Register("hookcommand", reinterpret_cast<void*>(&HookCommand));
    Reaper->PluginInfo()->Register("hookcommand2", reinterpret_cast<void*>(&HookCommand2));
    MainHwnd = Reaper->MainWindow();
    lang = std::make_unique<TLang>();
    TSectionCommon::RegisterSettings();
    SetScreenreaderMode(srComInterfaces);
    SetScreenreaderMuted(false);
    // Every test of a program run as one (as the Windows build's are) starts with no texts
    // waiting to be joined, whatever the one before left muffled.
    ScreenreaderResetJoining();
    TSectionCommon::Init();
    // The fixture stands for a started command system whose sets the tests build themselves: no
    // start timer compiles the (absent) algorithms folder under them.
    TSectionCommon::FinalizeStart();
    SpeechQueue = {[this](const std::string& text) { Spoken.push_back(text); }, [] {}};
    CommandState.OwnIdLow = 2147483647;
    CommandState.OwnIdHigh = 0;
    // A menu an earlier test of this program made leaves its range behind, and ids in it would
    // be asked of that menu instead of the sections.
    CommandState.MenuIdLow = 0;
    CommandState.MenuIdHigh = -1;
    CommandState.TrainingMode = false;
    CommandState.HookAlgorithmMode = false;
    ExtensionEnabled = true;
    Building = std::make_unique<TSectionList>();
    TSectionLists::SetCurrent(Building.get());
    Main = TSection::CreateWithInfo("sectionMain", reaper_calls::SectionFromUniqueID(0), "");
    Explorer = TSection::CreateWithInfo("SectionMediaExplorer",
                                        sim::ActionSection(sim::MediaExplorerSectionId), "mx");
    Enabled = Main->AddBuiltinCommand("qev_enabled", Count("qev_enabled"), -1);
    CommandState.QevEnabledCommand = Enabled;
  }

  void TearDown() override {
    // Sections never published are freed as the current list.
    TSectionLists::SetCurrent(Building ? Building.get() : nullptr);
    TSectionCommon::FreeSections();
    Building.reset();
    TSectionCommon::Finalize();
    RemoveKeyboardHook();
    SpeechQueue = {};
    ScreenreaderDone();
    SetScreenreaderMode(srNone);
    // Setting the mode starts the delay timer again, in this test's window system: it goes with
    // the test, or the next test's muffled speech would wait on a timer that never fires.
    ScreenreaderDone();
    TSectionCommon::FreeSettings();
    lang.reset();
    CommandState.TrainingModeCommand = nullptr;
    Reaper.reset();
    // The next test of this program starts with REAPER's projects as a new process has them: one
    // that opened a project with tracks would hand them on.
    sim::ResetSession();
    sim::ResetKeySections();
    sim::ResetActions();
    InstallDesktopShell(fPreviousDesktop);
  }

  // Swaps the sections built so far in; constructors go on appending to them.
  void Publish() {
    const std::unique_ptr<TSectionList> previous =
        TSectionLists::Publish(std::move(Building), &Algorithms, true);
    // The list swapped out goes with its sections, as at a compile's swap.
    while (previous && !previous->empty()) {
      TSection* first = previous->front();
      previous->erase(previous->begin());
      delete first;
    }
    TSectionLists::SetCurrent(const_cast<TSectionList*>(TSectionLists::Published()));
  }

  // A handler that counts its runs under a name and leaves done as it finds it.
  TCommandExecuteEvent Count(std::string name) {
    return [this, name](TCommand&, bool&) { Runs.push_back(name); };
  }
  // Attaches a counting handler to one of REAPER's actions in the main section.
  TCommand* Attach(std::int32_t id, const std::string& name) {
    return Main->addCmd(std::to_string(id), [this, name](TCommand&, bool& done) {
      Runs.push_back(name);
      done = true;
    });
  }

  // One key: down through the keyboard hook, the command REAPER binds to it, held for `hold`
  // of virtual time, then up.
  void Key(int virtualKey, std::int32_t command, platform::Duration hold = 50ms,
           TSection* section = nullptr) {
    KeyboardHookProc(static_cast<platform::WParam>(virtualKey), 0);
    HookCommand2((section != nullptr ? section : Main)->info(), command, -1, -1, -1, MainHwnd);
    Sim.System().RunFor(hold);
    KeyboardHookProc(static_cast<platform::WParam>(virtualKey), platform::KeyFlagReleased);
  }
  void Wait(platform::Duration span) { Sim.System().RunFor(span); }

  std::vector<int> NativeRuns() const {
    std::vector<int> ids;
    for (const auto& run : Reaper->ActionsRun()) {
      if (!run.TakenByHook) {
        ids.push_back(run.Command);
      }
    }
    return ids;
  }

  TTestFolder Folder;
  platform::ScopedSimWindowSystem Sim;
  // What the simulated REAPER is made with (a fixture may set them in its constructor).
  sim::SimReaper::Options ReaperOptions;
  std::unique_ptr<sim::SimReaper> Reaper;
  TFakeAlgorithms Algorithms;
  std::unique_ptr<TSectionList> Building;
  TSection* Main = nullptr;
  TSection* Explorer = nullptr;
  TCommand* Enabled = nullptr;
  std::vector<std::string> Spoken;
  std::vector<std::string> Runs;
  TBeeps Beeps;

private:
  TDesktopShell* fPreviousDesktop = nullptr;
};

} // namespace qev::ext::testing
