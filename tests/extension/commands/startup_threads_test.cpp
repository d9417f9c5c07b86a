// The deferred start over the simulated REAPER: the start timer's first tick compiles the
// algorithms folder on the compile thread and swaps the set in, keys before that are answered
// "please wait"; the menu is made anew at the swap, so a compile that fails keeps both the set in
// force and its menu; a recompile asked for while idle waits for the start timer. The first tick
// alone starts the peak inspector and the automatic update check, both held by the simulated
// REAPER or the test instead of reaching the sound card and the network.
#include "extension/commands/reacommands.hooks.h"
#include "extension/commands/reacommands.startup.h"
#include "extension/host/reaper_qev.h"
#include "extension/model/modelbase.h"
#include "extension/model/ureaper.h"
#include "platform/audio.h"
#include "platform/files.h"
#include "sim/reaper/sim_playback.h"
#include "tests/extension/commands/command_model_fixture.h"

#include <atomic>
#include <fstream>
#include <thread>
#include <utility>

namespace qev::ext::testing {
namespace {

class TMenuStub final : public TObject {};

class StartUp : public CommandModel {
protected:
  void SetUp() override {
    CommandModel::SetUp();
    fDirs = TDirs;
    SetDirsBase(TDirs, Folder.Path("base"));
    TDirs.Configurations = Folder.Path("configurations");
    ModelServices.MakeMainMenu = [this] {
      ++Menus;
      return std::make_unique<TMenuStub>();
    };
    WriteScript("say.text(\"one\");");
  }
  void TearDown() override {
    StartOutside() = {};
    TSectionCommon::StopCompileThread();
    // The first tick installed them in this test's window system.
    RemoveHooks();
    ModelServices.MakeMainMenu = nullptr;
    DeveloperMode = false;
    TDirs = fDirs;
    CommandModel::TearDown();
  }

  void WriteScript(const std::string& body) {
    Folder.Write("base/algorithms/actions/main/40001.qev", "$m\r\n" + body);
  }
  // Runs the loop until the compile asked for has ended; it holds virtual time meanwhile, so its
  // set is in force at the moment the start timer ticked.
  void Settle() {
    Wait(5ms);
    while (TSectionCommon::CompileRunning()) {
      std::this_thread::yield();
      Wait(1ms);
    }
  }
  bool Press(std::int32_t id) {
    return HookCommand2(reaper_calls::SectionFromUniqueID(0), id, -1, -1, -1, MainHwnd);
  }

  int Menus = 0;

private:
  TDirsRecord fDirs;
};

TEST_F(StartUp, TheFirstTickCompilesAndSwapsInAndAFailedRecompileKeepsTheSetAndItsMenu) {
  TSectionCommon::InitStart();
  EXPECT_TRUE(DeveloperMode); // an algorithms folder and no compiled program yet
  EXPECT_TRUE(Press(40001));
  EXPECT_EQ(Spoken, (std::vector<std::string>{"please wait"}));
  Settle();
  ASSERT_TRUE(CommandState.AlgorithmsReady);
  EXPECT_TRUE(platform::FileExists(platform::JoinPath(TDirs.Base, "qev.algorithms")));
  TObject* menu = reaper::mainMenu();
  EXPECT_NE(menu, nullptr);
  EXPECT_EQ(Menus, 1);
  EXPECT_TRUE(Press(40001));

  WriteScript("say.text(\"two\";");
  TSectionCommon::ReloadAlgorithms();
  Settle();
  EXPECT_TRUE(CommandState.AlgorithmsReady);
  EXPECT_EQ(reaper::mainMenu(), menu);
  EXPECT_EQ(Menus, 1);
  EXPECT_TRUE(Press(40001));

  WriteScript("say.text(\"three\");");
  TSectionCommon::ReloadAlgorithms();
  Settle();
  EXPECT_TRUE(Press(40001));
  EXPECT_EQ(Menus, 2);
  // The first tick installed the message hook: each compile swapped in announces itself in
  // developer mode ("done"); the failed one does not.
  EXPECT_EQ(Spoken,
            (std::vector<std::string>{"please wait", "done", "one", "one", "done", "three"}));
}

TEST_F(StartUp, OnlyTheFirstTickStartsThePeakInspectorAndTheUpdateCheckBothHeldByTheHost) {
  platform::CapturingAudioOutput audio;
  Reaper->SetAudioOutput(&audio);
  Folder.Write("base/algorithms/version.qev", "2.5.0.0\n");
  conf->Sections("main").SetParams("check_updates_app", 2);
  conf->Sections("main").SetParams("last_check_update_alg", std::string("2026-01-02 03:04:05"));
  ASSERT_TRUE(conf->Save());
  TSectionCommon::InitStart();
  EXPECT_EQ(PeakInspector(), nullptr);
  Settle();
  TPeakInspector* inspector = PeakInspector();
  ASSERT_NE(inspector, nullptr);
  // The inspector opened the host's output, not the system's.
  const auto calls = audio.Calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front().What, platform::CapturingAudioOutput::Call::Open);
  EXPECT_EQ(Reaper->UpdateChecks(),
            (std::vector<std::string>{"last_check_update_app=\ncheck_updates_app=2\n"
                                      "last_check_update_alg=2026-01-02 03:04:05\n"
                                      "check_updates_alg=0\nalg_version=2.5.0.0\n"
                                      "keymap_version=advanced-0.0.0.0\n"}));

  TSectionCommon::ReloadAlgorithms();
  Settle();
  EXPECT_EQ(PeakInspector(), inspector);
  EXPECT_EQ(Reaper->UpdateChecks().size(), 1u);
  EXPECT_TRUE(CommandState.AlgorithmsReady);

  // Unload ends the inspector's thread before the window its messages go to.
  TSectionCommon::FinalizeStart();
  EXPECT_EQ(PeakInspector(), nullptr);
}

TEST_F(StartUp, UnloadWaitsForTheWorkersTheUserStarted) {
  std::atomic<bool> ended{false};
  // Like an update check or an upload, it runs until it sees the unloading flag.
  TSectionCommon::KeepWorker(platform::Thread::Start(
      [&ended] {
        while (!Unloading.load()) {
          std::this_thread::yield();
        }
        ended = true;
      },
      platform::WorkerStackSize));
  Unloading = true;
  TSectionCommon::FinalizeStart();
  Unloading = false;
  EXPECT_TRUE(ended.load());
}

TEST_F(StartUp, InitOfTheCurrentLanguageAnswersTrueAndStillRecompiles) {
  // Registered as the extension's load does, with the languages found then.
  conf->Sections("main").RegisterParam("language", cpEnum, std::int32_t{0});
  Folder.Write("base/languages/en.lng", "[English]\r\n_app_hello=hello\r\n");
  lang->LoadList();
  ASSERT_FALSE(lang->Items.empty());
  (void)lang->Init(0);
  WriteScript("say.text(BoolToStr(lang.Init(0)) + \" \" + lang.ID);");
  TSectionCommon::InitStart();
  Settle();
  TThreadCompiler* compiler = ext::CompileThread();
  ASSERT_NE(compiler, nullptr);
  const int publishes = compiler->Publishes();
  Spoken.clear();
  EXPECT_TRUE(Press(40001));
  Settle();
  EXPECT_EQ(compiler->Publishes(), publishes + 1);
  EXPECT_EQ(Spoken, (std::vector<std::string>{"-1 en", "done"}));
  EXPECT_EQ(ValueAsInt(conf->Sections("main").GetParams("language")), 0);
}

// The inspector made by the first tick, without its thread: the test runs its passes.
class StartedInspector : public StartUp {
protected:
  void SetUp() override {
    StartUp::SetUp();
    StartOutside().Audio = &Audio;
    StartOutside().InspectorThread = false;
    StartOutside().CheckUpdates = [this](const TUpdateCheckValues&) { ++UpdateChecks; };
    TSectionCommon::InitStart();
    Settle();
    Inspector = PeakInspector();
    ASSERT_NE(Inspector, nullptr);
  }
  void TearDown() override {
    TSectionCommon::PendingPeakLeft = 0;
    TSectionCommon::PendingPeakRight = 0;
    sim::ResetPlayback();
    StartUp::TearDown();
  }

  platform::CapturingAudioOutput Audio;
  TPeakInspector* Inspector = nullptr;
  int UpdateChecks = 0;
};

TEST_F(StartedInspector, ItFollowsItsSettingAndALoadOfQevIniStillRaisesTheLaterSettingsEvents) {
  EXPECT_EQ(UpdateChecks, 1);
  EXPECT_FALSE(Inspector->Enabled());
  conf->Sections("peak_inspector").SetParams("enabled", true);
  EXPECT_TRUE(Inspector->Enabled());
  conf->Sections("peak_inspector").SetParams("enabled", false);
  EXPECT_FALSE(Inspector->Enabled());

  // qev.ini changed outside the extension: the inspector switched on, and a setting read after it
  // changed as well. Saving from the inspector's handler in the middle of the load would drop
  // that setting's change event.
  std::vector<bool> probed;
  conf->Sections("zz_probe").RegisterParam("probe", cpBool, false).OnChanged =
      [&](TConfigParam& param, const TConfigValue&) {
        probed.push_back(ValueAsBool(param.Value()));
      };
  std::ofstream(conf->FilePath(), std::ios::binary)
      << "[peak_inspector]\nenabled=1\n[zz_probe]\nprobe=1\n";
  ASSERT_TRUE(conf->Load(true));
  EXPECT_TRUE(Inspector->Enabled());
  EXPECT_EQ(probed, std::vector<bool>{true});
}

TEST_F(StartedInspector, ChannelsReadAsOneNumberAndAreStoredInTheSetting) {
  WriteScript("peakInspector.Channels = [5];\n"
              "say.text(VarToStr(peakInspector.Channels));\n"
              "peakInspector.Channels = [2, 5];\n"
              "say.text(VarToStr(peakInspector.Channels));\n"
              "peakInspector.Channels = [0, 1, 2];\n"
              "say.text(\"[\" + VarToStr(peakInspector.Channels) + \"]\");\n"
              "say.text(VarToStr(conf[\"peak_inspector\"][\"channels\"]));\n"
              "peakInspector.Channels = [3];\n"
              "peakInspector.Channels = [0, 1];\n"
              "say.text(VarToStr(peakInspector.Channels));\n");
  TSectionCommon::ReloadAlgorithms();
  Settle();
  Spoken.clear();
  EXPECT_TRUE(Press(40001));
  // Two channels c1, c2 read as c1 + (c2 + 1) * 65536; more than two read as nothing, and leave
  // the setting as it was.
  EXPECT_EQ(Spoken, (std::vector<std::string>{"5", "393218", "[]", "393218", "131072"}));
  EXPECT_EQ(ValueAsInt(conf->Sections("peak_inspector").GetParams("channels")), 131072);
}

TEST_F(StartedInspector, APeakWaitingToBeSpokenIsNotReplacedByALowerOne) {
  conf->Sections("peak_inspector").SetParams("enabled", true);
  Inspector->SetSpeakEnabled(true);
  MediaTrack* master = ReaperApi.GetMasterTrack(nullptr);
  ASSERT_NE(master, nullptr);
  // One pass over the master's two channels; what it posts is handled before the next check.
  const auto pass = [&](double left, double right) {
    sim::SetTrackPeak(master, 0, left);
    sim::SetTrackPeak(master, 1, right);
    Inspector->Pass();
    Wait(1ms);
    return std::pair<double, double>(TSectionCommon::PendingPeakLeft,
                                     TSectionCommon::PendingPeakRight);
  };
  EXPECT_EQ(pass(1.5, 1.25), std::pair(1.5, 1.25));
  // Lower peaks before the speech timer ticks: the inspector compares them with the command
  // system's waiting peaks and reports nothing.
  EXPECT_EQ(pass(1.375, 1.125), std::pair(1.5, 1.25));
  const std::size_t spokenBefore = Spoken.size();
  Wait(300ms);
  EXPECT_EQ(Spoken.size(), spokenBefore + 1);
  EXPECT_EQ(TSectionCommon::PendingPeakLeft, 0);
}

} // namespace
} // namespace qev::ext::testing
