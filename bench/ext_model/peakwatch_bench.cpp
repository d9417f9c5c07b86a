// B13: the peak inspector's cost. One pass over two channels of the master and a track, read
// through the simulated REAPER as the inspector's thread reads REAPER, with and without a peak
// above the threshold; and the share of a core its thread takes in real time while peaks are
// watched and REAPER is stopped (idle), and while peaks stay above the threshold all the time.
#include "extension/host/configuration.h"
#include "extension/host/reaper_qev.h"
#include "extension/host/reapersdk.h"
#include "extension/model/peakwatch.h"
#include "platform/audio.h"
#include "platform/win_sim.h"
#include "sim/reaper/sim_playback.h"
#include "sim/reaper/sim_project.h"
#include "sim/reaper/sim_reaper.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <ctime>
#include <memory>
#include <thread>

namespace {

using namespace qev;
using namespace std::chrono_literals;

// A sound card that plays whatever it is given, instantly: the figures are the inspector's own.
class TDiscardingOutput final : public platform::AudioOutput {
  class Device final : public platform::WaveOutDevice {
  public:
    bool Prepare(const std::uint8_t*, std::size_t) override { return true; }
    explicit Device(std::atomic<std::uint64_t>& writes) : fWrites(writes) {}
    bool Write() override {
      ++fWrites;
      return true;
    }
    bool Reset() override { return true; }
    bool Unprepare() override { return true; }
    bool Close() override { return true; }

  private:
    std::atomic<std::uint64_t>& fWrites;
  };

public:
  std::vector<std::string> DeviceNames() override { return {"null"}; }
  std::unique_ptr<platform::WaveOutDevice> Open(int, const platform::WaveFormat&) override {
    return std::make_unique<Device>(Writes);
  }
  std::atomic<std::uint64_t> Writes{0};
};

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

  ext::TPeakInspector& Make() {
    Inspector = ext::TPeakInspector::Create(ext::ReaperApi, {&Audio, nullptr, false});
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
  TDiscardingOutput Audio;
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
  ext::TPeakInspector& inspector = setup.Make();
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
// this thread sleeps, as a percentage of one core. Idle: peaks below the threshold, once the
// passes since the last beep have reached the longest rest (10 ms); after a beep: the first
// second after one, while the rest grows by 1 ms every 1000 passes; peaks: above the threshold
// on every pass; and the same second with no inspector thread, the floor of the measurement.
void InspectorThreadShare(benchmark::State& state) {
  TSetup setup(nullptr); // the window system's own real clock
  if (!setup.Ready) {
    state.SkipWithError("the simulated project could not be set up");
    return;
  }
  const int mode = static_cast<int>(state.range(0));
  double share = 0;
  std::uint64_t passes = 0;
  for (auto _ : state) {
    ext::TPeakInspector& inspector = setup.Make();
    setup.Peaks(mode == 2 ? 1.5 : 0.5);
    if (mode == 0) {
      for (int i = 0; i < 10000; ++i) {
        inspector.Pass();
      }
    }
    if (mode != 3) {
      inspector.Start();
    }
    // The thread's start (its stack, the first passes) is not part of what it costs running.
    std::this_thread::sleep_for(20ms);
    const std::uint64_t writesBefore = setup.Audio.Writes;
    const std::clock_t cpuBefore = std::clock();
    const auto wallBefore = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(1s);
    const double cpu = static_cast<double>(std::clock() - cpuBefore) / CLOCKS_PER_SEC;
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
    passes = setup.Audio.Writes - writesBefore;
    setup.Inspector.reset();
    share = 100 * cpu / wall;
  }
  state.counters["cpu_percent_of_a_core"] = share;
  if (mode == 2) {
    state.counters["beeps_per_second"] = static_cast<double>(passes);
  }
  const char* labels[] = {"idle: watching, stopped", "the second after a beep",
                          "peaks above the threshold all the time",
                          "no inspector thread: the measurement's floor"};
  state.SetLabel(labels[mode]);
}
BENCHMARK(InspectorThreadShare)->DenseRange(0, 3)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
