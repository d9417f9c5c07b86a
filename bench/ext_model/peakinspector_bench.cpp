// B13: the peak inspector's cost. One pass over two channels of the master and a track, read
// through the simulated REAPER as the inspector's thread reads REAPER, with and without a peak
// above the threshold; and the share of a core its thread takes in real time while peaks are
// watched and REAPER is stopped (idle), and while peaks stay above the threshold all the time.
#include "extension/host/configuration.h"
#include "extension/host/reaper_qev.h"
#include "extension/host/reapersdk.h"
#include "extension/model/peakinspector.h"
#include "platform/audio.h"
#include "platform/win_sim.h"
#include "sim/reaper/sim_playback.h"
#include "sim/reaper/sim_project.h"
#include "sim/reaper/sim_reaper.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <ctime>
#include <memory>
#include <thread>

namespace {

using namespace qev;
using namespace std::chrono_literals;

// The simulated REAPER with two tracks, the second last touched, and peak watching on.
struct TSetup {
  explicit TSetup(platform::Clock* clock) : Windows(clock) {
    Previous = platform::InstallWindowSystem(&Windows);
    Reaper = std::make_unique<sim::SimReaper>(sim::SimReaper::Options{"/opt/reaper", "/res", {}});
    sim::ResetSession();
    sim::ResetPlayback();
    std::string error;
    Ready = ext::ImportReaperApi(Reaper->PluginInfo()) &&
            sim::Session().CurrentProject().Load(
                "<REAPER_PROJECT 0.1 \"7.0/bench\" 0\n  <TRACK\n  >\n  <TRACK\n  >\n>\n", error);
    if (Ready) {
      sim::Session().LastTouched = sim::Session().CurrentProject().Tracks[1].get();
    }
    ext::MainHwnd = Reaper->MainWindow();
    ext::conf.reset();
  }
  ~TSetup() {
    Inspector.reset();
    ext::MainHwnd = nullptr;
    sim::ResetPlayback();
    sim::ResetSession();
    Reaper.reset();
    platform::InstallWindowSystem(Previous);
  }

  ext::TPeakInspector& Make(bool thread) {
    Inspector = ext::TPeakInspector::Create(ext::ReaperApi, {&Audio, nullptr, thread});
    Inspector->SetEnabled(true);
    return *Inspector;
  }

  void Peaks(double value) {
    for (ext::MediaTrack* track :
         {ext::ReaperApi.GetMasterTrack(nullptr), ext::ReaperApi.GetTrack(nullptr, 1)}) {
      sim::SetTrackPeak(track, 0, value);
      sim::SetTrackPeak(track, 1, value * 0.9);
    }
  }

  platform::SimWindowSystem Windows;
  platform::WindowSystem* Previous = nullptr;
  std::unique_ptr<sim::SimReaper> Reaper;
  platform::CapturingAudioOutput Audio;
  std::unique_ptr<ext::TPeakInspector> Inspector;
  bool Ready = false;
};

void InspectorPass(benchmark::State& state) {
  platform::ManualClock clock;
  TSetup setup(&clock);
  if (!setup.Ready) {
    state.SkipWithError("the simulated project could not be set up");
    return;
  }
  ext::TPeakInspector& inspector = setup.Make(false);
  const bool peaks = state.range(0) != 0;
  setup.Peaks(peaks ? 1.5 : 0.5);
  for (auto _ : state) {
    benchmark::DoNotOptimize(inspector.Pass());
  }
  if (peaks != (inspector.masterPeaks(0) > 1)) {
    state.SkipWithError("the passes did not read the peaks");
  }
  state.SetLabel(peaks ? "peak above the threshold: beep each pass" : "below the threshold");
}
BENCHMARK(InspectorPass)->Arg(0)->Arg(1);

// The process's processor time over a second of real time while the inspector's thread runs and
// this thread sleeps, as a percentage of one core.
void InspectorThreadShare(benchmark::State& state) {
  TSetup setup(nullptr); // the window system's own real clock
  if (!setup.Ready) {
    state.SkipWithError("the simulated project could not be set up");
    return;
  }
  const bool peaks = state.range(0) != 0;
  setup.Peaks(peaks ? 1.5 : 0.5);
  double share = 0;
  std::size_t beeps = 0;
  for (auto _ : state) {
    setup.Make(true);
    // Let the idle counter reach its longest rest first.
    std::this_thread::sleep_for(300ms);
    const std::clock_t cpuBefore = std::clock();
    const auto wallBefore = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(1s);
    const double cpu = static_cast<double>(std::clock() - cpuBefore) / CLOCKS_PER_SEC;
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
    setup.Inspector.reset();
    share = 100 * cpu / wall;
    beeps = setup.Audio.Written().size();
  }
  state.counters["cpu_percent_of_a_core"] = share;
  state.counters["beeps_written"] = static_cast<double>(beeps);
  state.SetLabel(peaks ? "peaks above the threshold all the time" : "idle: watching, stopped");
}
BENCHMARK(InspectorThreadShare)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
