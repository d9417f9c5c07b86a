// The extension started as REAPER starts it, with the layers joined as the shipped library joins
// them (MakeExtensionServices): the entry, the start timer's first tick and the first compile on
// its thread. Every seam through which a lower layer reaches a higher one is filled then, and
// emptied by the unload; what reaches REAPER through them reaches the simulated REAPER.
#include "extension/commands/reacommands.h"
#include "extension/commands/reacommands.sections.h"
#include "extension/commands/reacommands.startup.h"
#include "extension/dialogs/virtcontrols.dialog.h"
#include "extension/host/configuration.h"
#include "extension/host/funcs.log.h"
#include "extension/host/profiles.h"
#include "extension/host/qev_client.h"
#include "extension/host/reaper_qev.h"
#include "extension/host/screenreader.h"
#include "extension/host/speaker.format.h"
#include "extension/model/lilypond.app.h"
#include "extension/model/modelbase.h"
#include "extension/model/ureaper.h"
#include "extension/reaper_qev.services.h"
#include "platform/win_sim.h"
#include "sim/reaper/sim_client.h"
#include "sim/reaper/sim_midieditor.h"
#include "sim/reaper/sim_project.h"
#include "sim/reaper/sim_reaper.h"
#include "tests/common/temp_folder.h"
#include "tests/common/utf16_bytes.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace qev::ext {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Each field of the model's and the bridge's seams by name, and whether it is filled. A field
// added to either record without a line here fails the size checks.
std::vector<std::pair<std::string, bool>> ModelLinks() {
  const TModelServices& m = ModelServices;
  return {{"ExecuteMainAction", bool(m.ExecuteMainAction)},
          {"TrainingMode", bool(m.TrainingMode)},
          {"MultiselectMode", bool(m.MultiselectMode)},
          {"CurrentKeymap", bool(m.CurrentKeymap)},
          {"SayTimeSelection", bool(m.SayTimeSelection)},
          {"ShiftPressed", bool(m.ShiftPressed)},
          {"ProfileFlag", bool(m.ProfileFlag)},
          {"ExecuteMidiEditorAction", bool(m.ExecuteMidiEditorAction)},
          {"MidiEditorToggleState", bool(m.MidiEditorToggleState)},
          {"EditorTakeTicks", bool(m.EditorTakeTicks)},
          {"ReleaseTrack", bool(m.ReleaseTrack)},
          {"ReleaseTake", bool(m.ReleaseTake)},
          {"PlayAlong", bool(m.PlayAlong)},
          {"AddInitializedEvent", bool(m.AddInitializedEvent)},
          {"CurrentKeymapPath", bool(m.CurrentKeymapPath)},
          {"LoadKeymapFiles", bool(m.LoadKeymapFiles)},
          {"ChooseFromMenu", bool(m.ChooseFromMenu)},
          {"EnableDeveloperMode", bool(m.EnableDeveloperMode)},
          {"MakeMainMenu", bool(m.MakeMainMenu)}};
}
static_assert(sizeof(TModelServices) == 19 * sizeof(std::function<void()>));

std::vector<std::pair<std::string, bool>> BridgeLinks() {
  const TClientServices& c = ClientServices();
  return {{"CommandExecuteByName", bool(c.CommandExecuteByName)},
          {"ReloadAlgorithms", bool(c.ReloadAlgorithms)},
          {"CompileRunning", bool(c.CompileRunning)}};
}
static_assert(sizeof(TClientServices) == 3 * sizeof(std::function<void()>));

// The seams of the host's own modules that the layers above fill.
std::vector<std::pair<std::string, bool>> HostLinks() {
  return {{"SpeechQueue.Queue", bool(SpeechQueue.Queue)},
          {"SpeechQueue.Clear", bool(SpeechQueue.Clear)},
          {"OnSpeechDelayElapsed", bool(OnSpeechDelayElapsed)},
          {"OnSpeakPlayStateSetting", bool(OnSpeakPlayStateSetting)},
          {"OnTalkingMarkersSetting", bool(OnTalkingMarkersSetting)},
          {"ProjectTiming", ProjectTiming != &NoProjectTiming}};
}

std::vector<std::string> Unfilled(const std::vector<std::pair<std::string, bool>>& links) {
  std::vector<std::string> names;
  for (const auto& [name, filled] : links) {
    if (!filled) {
      names.push_back(name);
    }
  }
  return names;
}
std::vector<std::string> Filled(const std::vector<std::pair<std::string, bool>>& links) {
  std::vector<std::string> names;
  for (const auto& [name, filled] : links) {
    if (filled) {
      names.push_back(name);
    }
  }
  return names;
}

class ExtensionAsShipped : public ::testing::Test {
protected:
  void SetUp() override {
    Unloading = false;
    // The bridge stays ready for the process's life, as REAPER loads the extension once: each
    // test here loads it afresh.
    Client::ResetForTests();
    Write("Qev/algorithms/actions/main/40001.qev", "$m\r\nsay.text(\"one\");");
  }
  void TearDown() override {
    if (PluginInstance != nullptr) {
      Unload();
    }
    Unloading = false;
  }

  void Write(const std::string& relative, const std::string& text) {
    const fs::path file = fFolder.Path() / relative;
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
  }
  static platform::ModuleHandle Instance() {
    static int module;
    return reinterpret_cast<platform::ModuleHandle>(&module);
  }
  int Load() { return ReaperPluginEntry(Instance(), fReaper.PluginInfo(), fServices); }
  void Unload() {
    (void)ReaperPluginEntry(Instance(), nullptr, fServices);
    fWindows.System().RunUntilIdle();
  }
  // Runs REAPER's loop in virtual time until the compile asked for has been swapped in.
  void Settle() {
    fWindows.System().RunFor(5ms);
    while (TSectionCommon::CompileRunning()) {
      std::this_thread::yield();
      fWindows.System().RunFor(1ms);
    }
    fWindows.System().RunFor(1ms);
  }

  platform::ScopedSimWindowSystem fWindows;
  common::testing::TTempFolder fFolder{"qev-shipped-"};
  sim::SimReaper fReaper{{fFolder.Path().string(), fFolder.Path().string(), {}}};
  const TEntryServices fServices = MakeExtensionServices();
};

TEST_F(ExtensionAsShipped, EverySeamIsFilledOnceTheFirstCompileIsInForceAndEmptiedAtUnload) {
  ASSERT_EQ(Load(), 1);
  Settle();
  ASSERT_TRUE(CommandState.AlgorithmsReady);
  EXPECT_EQ(Unfilled(ModelLinks()), std::vector<std::string>{});
  EXPECT_EQ(Unfilled(BridgeLinks()), std::vector<std::string>{});
  EXPECT_EQ(Unfilled(HostLinks()), std::vector<std::string>{});

  Unload();
  EXPECT_EQ(Filled(ModelLinks()), std::vector<std::string>{});
  EXPECT_EQ(Filled(BridgeLinks()), std::vector<std::string>{});
  EXPECT_EQ(Filled(HostLinks()), std::vector<std::string>{});
}

TEST_F(ExtensionAsShipped, TheSeamsReachReaperAndTheClientRunsActionsAndRecompilesWhenItCloses) {
  sim::PublishSimClient(fReaper);
  ASSERT_EQ(Load(), 1);
  Settle();
  ASSERT_TRUE(CommandState.AlgorithmsReady);
  ASSERT_EQ(sim::SimClientCounts().Initializes, 1) << "the first tick loads the client";

  const std::size_t before = fReaper.ActionsRun().size();
  RunMainAction(40913);
  ASSERT_EQ(fReaper.ActionsRun().size(), before + 1);
  EXPECT_EQ(fReaper.ActionsRun().back().Command, 40913);
  EXPECT_FALSE(fReaper.ActionsRun().back().TakenByHook) << "REAPER's own action runs";
  // The MIDI editor's actions run in the editor's key section.
  sim::SimTrack& track = sim::Session().CurrentProject().InsertTrack(0);
  (void)sim::OpenMidiEditor(track.AddItem(0, 1).AddTake());
  ModelServices.ExecuteMidiEditorAction(40725);
  EXPECT_EQ(fReaper.ActionsRun().back().Command, 40725);
  EXPECT_EQ(fReaper.ActionsRun().back().Section, 32060);
  sim::CloseMidiEditor();

  // The client's REAPER installation manager runs an action by number and by name.
  EXPECT_EQ(sim::SimClientCallBack(3, "40044"), true);
  EXPECT_EQ(fReaper.ActionsRun().back().Command, 40044);
  EXPECT_EQ(sim::SimClientCallBack(3, "_NO_SUCH_ACTION"), false);
  EXPECT_EQ(fReaper.ActionsRun().back().Command, 40044) << "an unknown name runs nothing";

  // The client's window opens and closes: the algorithms are compiled again.
  TThreadCompiler* compiler = CompileThread();
  ASSERT_NE(compiler, nullptr);
  const int publishes = compiler->Publishes();
  ASSERT_TRUE(Client::Start("en", "mwnd_main", ""));
  Settle();
  EXPECT_EQ(sim::SimClientCounts().Starts, 1);
  EXPECT_EQ(compiler->Publishes(), publishes + 1);

  // Copying a keymap while developer mode is set in qev.ini switches the command system's on.
  conf->Sections("main").SetParams("developer_mode", true);
  DeveloperMode = false;
  reaper::copyKeymap("advanced", "mine", false, 1, 1, 1, 1);
  EXPECT_TRUE(DeveloperMode);
}

// An editor saved qev.ini in UTF-16, and a kill during an earlier save left its temporary file:
// the start reads the settings the file holds, writes them back as UTF-8 with every key it does
// not know, and removes the temporary file.
TEST_F(ExtensionAsShipped, TheStartReadsAUtf16SettingsFileAndRemovesALeftTemporaryFile) {
  const std::string text = "[main]\r\nbeep_enabled=0\r\n[mine]\r\npath=C:\\Музыка\r\n";
  Write("Qev/configurations/qev.ini",
        common::testing::Utf16Bytes(text, common::testing::TByteOrder::Little,
                                    common::testing::TByteOrderMark::With));
  Write("Qev/configurations/qev.ini.tmp3.139872", "[main]\r\nbeep_en");
  ASSERT_EQ(Load(), 1);
  Settle();
  EXPECT_FALSE(ValueAsBool(conf->Sections("main").GetParams("beep_enabled")));
  const fs::path folder = fFolder.Path() / "Qev" / "configurations";
  const std::string written = common::testing::ReadWholeFile(folder / "qev.ini");
  EXPECT_TRUE(written.starts_with("[main]\r\n")) << written;
  EXPECT_NE(written.find("\r\nbeep_enabled=0\r\n"), std::string::npos) << written;
  EXPECT_NE(written.find("\r\n[mine]\r\npath=C:\\Музыка\r\n"), std::string::npos) << written;
  EXPECT_FALSE(fs::exists(folder / "qev.ini.tmp3.139872"));
}

TEST_F(ExtensionAsShipped, ASettingsFileThatCannotBeReadIsLoggedAndAnUnreceivedErrorFreed) {
  // qev.ini is a folder: nothing can be read from it.
  fs::create_directories(fFolder.Path() / "Qev" / "configurations" / "qev.ini");
  ASSERT_EQ(Load(), 1);
  Settle();
  const std::string log =
      common::testing::ReadWholeFile(fFolder.Path() / "Qev" / "logs" / "qev.log");
  EXPECT_NE(log.find("qev.ini: not a regular file (a folder, a pipe or a device); the settings "
                     "keep the values they had"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("qev.ini: not a regular file", log.find("qev.ini: not a regular") + 1),
            std::string::npos)
      << "one record for the whole start";

  // A LilyPond job's error whose message the loop never handles.
  ASSERT_TRUE(TLilyPondError::Post(MainHwnd, std::make_unique<TLilyPondError>(nullptr, "e")));
  EXPECT_EQ(TLilyPondError::CountUnreceived(), 1u);
  Unload();
  EXPECT_EQ(TLilyPondError::CountUnreceived(), 0u);
}

} // namespace
} // namespace qev::ext
