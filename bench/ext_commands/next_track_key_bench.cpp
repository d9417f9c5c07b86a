// A key press from the keyboard hook to the spoken text: Down reaches the simulated REAPER
// through the extension's keyboard hook, REAPER's key binding runs one of the extension's
// commands, and its handler, a script routine, moves to the next track and speaks it with
// say.track. The speech queue keeps only the count and the last text. Measured in projects of
// 20, 200 and 2,000 tracks: the target is under 50 µs a press, whatever the track count.
#include "extension/commands/reacommands.adapters.h"
#include "extension/commands/reacommands.bindings.h"
#include "extension/commands/reacommands.h"
#include "extension/commands/reacommands.reaper.h"
#include "extension/commands/reacommands.sections.h"
#include "extension/dialogs/keyboardhook.h"
#include "extension/host/configuration.h"
#include "extension/host/funcs.timing.h"
#include "extension/host/glob.h"
#include "extension/host/profiles.h"
#include "extension/host/reaper_qev.h"
#include "extension/host/screenreader.h"
#include "extension/model/ureaper.h"
#include "platform/win_sim.h"
#include "sim/reaper/sim_actions.h"
#include "sim/reaper/sim_keyboard.h"
#include "sim/reaper/sim_keys.h"
#include "sim/reaper/sim_project.h"
#include "sim/reaper/sim_reaper.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

namespace {

using namespace qev;
using namespace qev::ext;
using namespace std::chrono_literals;

constexpr int VkDown = 0x28;

class TNoAlgorithms final : public TCompiledAlgorithms {
public:
  void ReportError(std::string_view, std::string_view) override {}
  bool OpenAlgorithmSource(KbdSectionInfo*, std::int32_t) override { return false; }
};

constexpr const char* Program = R"(
void next(TCommand sender, bool &done) {
  TProject p = activeProject;
  TTrack from = p.activeTrack;
  TTrack to = p.NextTrack(from);
  if (to == from) to = p.firstTrack;
  p.activeTrack = to;
  say.track(to);
  done = true;
}
{ }
)";

// REAPER's resource folder of one run, removed with it.
class TResourceFolder {
public:
  TResourceFolder()
      : fPath(std::filesystem::temp_directory_path() /
              ("qev_bench_next_track_" + std::to_string(std::random_device{}()))) {
    std::filesystem::create_directories(fPath);
  }
  ~TResourceFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(fPath, ignored);
  }
  const std::filesystem::path& Path() const { return fPath; }

private:
  std::filesystem::path fPath;
};

std::string ProjectText(int tracks) {
  std::string text = "<REAPER_PROJECT 0.1 \"7.0/bench\" 0\n";
  for (int i = 0; i < tracks; ++i) {
    text += "  <TRACK\n    NAME \"Part " + std::to_string(i + 1) + "\"\n  >\n";
  }
  return text + ">\n";
}

void BM_NextTrackKey(benchmark::State& state) {
  const int trackCount = static_cast<int>(state.range(0));
  platform::ScopedSimWindowSystem sim;
  TResourceFolder resources;
  sim::ResetActions();
  sim::ResetKeySections();
  auto reaper = std::make_unique<sim::SimReaper>(
      sim::SimReaper::Options{"/opt/reaper", resources.Path().string(), {}});
  ImportReaperApi(reaper->PluginInfo());
  MainHwnd = reaper->MainWindow();
  RememberUiThread();
  std::string error;
  if (!sim::Session().CurrentProject().Load(ProjectText(trackCount), error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  reaper::Initialize();
  // The default settings profile decides what a track's description holds.
  const TDirsRecord savedDirs = TDirs;
  TDirs.Profiles = (resources.Path() / "profiles").string();
  conf = std::make_unique<TConfigManager>("qev", resources.Path().string());
  conf->Sections("main").RegisterParam("beep_enabled", cpBool, false);
  conf->Sections("profiles").RegisterParam("current", cpEnum, 0, true).addEnum("default");
  profile = std::make_unique<TProfile>();
  TSectionCommon::Init();
  CommandState.OwnIdLow = 2147483647;
  CommandState.OwnIdHigh = 0;
  std::int64_t spoken = 0;
  std::string last;
  SetScreenreaderMode(srComInterfaces);
  SetScreenreaderMuted(false);
  SpeechQueue = {[&](const std::string& text) {
                   ++spoken;
                   last = text;
                 },
                 [] {}};
  auto list = std::make_unique<TSectionList>();
  TSectionLists::SetCurrent(list.get());
  TSection* main =
      TSection::CreateWithInfo("sectionMain", reaper_calls::SectionFromUniqueID(0), "");
  CommandState.QevEnabledCommand = main->AddBuiltinCommand("qev_enabled", {}, -1);
  TNoAlgorithms algorithms;
  {
    TFrameHost host;
    host.Sections = list.get();
    script::Engine engine;
    RegisterFrameBindings(engine, host);
    RegisterGlobalBindings(engine, "");
    RegisterReaperBindings(engine);
    std::string failed;
    engine.OnHostError = [&](const std::string& where, const std::string& message) {
      failed = where + ": " + message;
    };
    if (!engine.Compile(Program) || !engine.Run()) {
      state.SkipWithError(engine.ErrorMessage().c_str());
      return;
    }
    TCommand* command = main->newCmd("next", "Next", CommandExecuteAdapter(engine, "next"), "", -1);
    TSectionLists::Publish(std::move(list), &algorithms, true);
    TSectionLists::SetCurrent(const_cast<TSectionList*>(TSectionLists::Published()));
    // What a finished compile leaves: the algorithms ready and the extension switched on.
    CommandState.AlgorithmsReady = true;
    ExtensionEnabled = true;
    std::ofstream(resources.Path() / "reaper-kb.ini")
        << "KEY 1 " << VkDown << " " << command->ID << " 0\n";
    sim::SimKeyboard keyboard(*reaper, resources.Path().string());
    reaper->PluginInfo()->Register("hookcommand2", reinterpret_cast<void*>(&HookCommand2));
    InstallKeyboardHook();
    platform::SimWindowSystem& windows = sim.System();
    windows.SetFocus(reaper->TrackView());
    const auto press = [&] {
      sim.Clock().Advance(1s);
      windows.InjectKey(VkDown, true);
      windows.InjectKey(VkDown, false);
      // Up to the spoken text: a text spoken while a key is handled waits for the joining
      // delay (the clock is virtual, so the wait costs no time).
      windows.RunFor(200ms);
    };
    // A first round over every track makes each wrapper once, as a user's session would have.
    for (int i = 0; i < trackCount; ++i) {
      press();
    }
    const std::int64_t before = spoken;
    for (auto _ : state) {
      press();
    }
    const double presses = static_cast<double>(state.iterations());
    state.counters["spoken_per_press"] = static_cast<double>(spoken - before) / presses;
    if (!failed.empty()) {
      state.SkipWithError(failed.c_str());
    } else if (spoken - before != static_cast<std::int64_t>(state.iterations()) ||
               last.find("Part ") == std::string::npos) {
      state.SkipWithError(("a press did not speak a track: " + last).c_str());
    }
    RemoveKeyboardHook();
    reaper->PluginInfo()->Register("-hookcommand2", reinterpret_cast<void*>(&HookCommand2));
  }
  CommandState.AlgorithmsReady = false;
  SpeechQueue = {};
  ScreenreaderDone();
  SetScreenreaderMode(srNone);
  ScreenreaderDone();
  TSectionLists::SetCurrent(nullptr);
  TSectionCommon::FreeSections();
  TSectionCommon::Finalize();
  reaper::Finalize();
  profile.reset();
  conf.reset();
  TDirs = savedDirs;
  reaper.reset();
  sim::ResetKeySections();
  sim::ResetActions();
}
BENCHMARK(BM_NextTrackKey)
    ->Arg(20)
    ->Arg(200)
    ->Arg(2000)
    ->Iterations(20000)
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
