// The FX slider's key: one ChangeValue on a parameter of step 1e-4 whose text changes every N
// steps, with the passes it scans and the REAPER calls it makes, and the worst case, a text that
// never changes, which ends at the pass bound.
#include "extension/host/reapersdk.h"
#include "extension/model/actioncounter.h"
#include "extension/model/reafxs.h"
#include "extension/model/reaprojects.h"
#include "extension/model/reatracks.h"
#include "extension/model/ureaper.h"
#include "platform/win_sim.h"
#include "sim/reaper/sim_fx.h"
#include "sim/reaper/sim_project.h"
#include "sim/reaper/sim_reaper.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdint>
#include <string>

namespace {

using namespace qev;

std::uint64_t gCalls = 0;

// Counting stand-ins of the calls one pass makes (each forwards to the simulated REAPER's).
decltype(ext::TReaperApi::TrackFX_GetParamEx) gGetParamEx = nullptr;
decltype(ext::TReaperApi::TrackFX_SetParam) gSetParam = nullptr;
decltype(ext::TReaperApi::TrackFX_EndParamEdit) gEndParamEdit = nullptr;
decltype(ext::TReaperApi::TrackFX_FormatParamValue) gFormatParamValue = nullptr;
decltype(ext::TReaperApi::TrackFX_GetNumParams) gGetNumParams = nullptr;

void CountCalls() {
  gGetParamEx = ext::ReaperApi.TrackFX_GetParamEx;
  gSetParam = ext::ReaperApi.TrackFX_SetParam;
  gEndParamEdit = ext::ReaperApi.TrackFX_EndParamEdit;
  gFormatParamValue = ext::ReaperApi.TrackFX_FormatParamValue;
  gGetNumParams = ext::ReaperApi.TrackFX_GetNumParams;
  ext::ReaperApi.TrackFX_GetParamEx = [](ext::MediaTrack* t, int fx, int p, double* a, double* b,
                                         double* c) {
    ++gCalls;
    return gGetParamEx(t, fx, p, a, b, c);
  };
  ext::ReaperApi.TrackFX_SetParam = [](ext::MediaTrack* t, int fx, int p, double v) {
    ++gCalls;
    return gSetParam(t, fx, p, v);
  };
  ext::ReaperApi.TrackFX_EndParamEdit = [](ext::MediaTrack* t, int fx, int p) {
    ++gCalls;
    return gEndParamEdit(t, fx, p);
  };
  ext::ReaperApi.TrackFX_FormatParamValue = [](ext::MediaTrack* t, int fx, int p, double v,
                                               char* buf, int size) {
    ++gCalls;
    return gFormatParamValue(t, fx, p, v, buf, size);
  };
  ext::ReaperApi.TrackFX_GetNumParams = [](ext::MediaTrack* t, int fx) {
    ++gCalls;
    return gGetNumParams(t, fx);
  };
}

// state.range(0): the text changes every that many steps; 0: it never changes.
void ChangeValueScan(benchmark::State& state) {
  const int every = static_cast<int>(state.range(0));
  platform::ScopedSimWindowSystem windows;
  sim::SimReaper reaper({"/opt/reaper", "/res", {}});
  sim::ResetSession();
  std::string error;
  if (!ext::ImportReaperApi(reaper.PluginInfo()) ||
      !sim::Session().CurrentProject().Load(
          "<REAPER_PROJECT 0.1 \"7.0/bench\" 0\n  <TRACK\n    NAME a\n  >\n>\n", error)) {
    state.SkipWithError("the simulated project could not be set up");
    return;
  }
  sim::SimFxCatalogue().push_back(
      {"VST: Fine (Bench)", [every] {
         sim::SimFx fx;
         fx.Name = "VST: Fine (Bench)";
         sim::SimFxParam p;
         p.Name = "Fine";
         p.HasSteps = true;
         p.SmallStep = 1e-4;
         p.Step = 1e-4;
         p.LargeStep = 1e-4;
         p.Text = [every](double v) {
           if (every == 0) {
             return std::string("fixed");
           }
           return std::to_string(static_cast<long>(std::floor(v / (every * 1e-4) + 1e-6)));
         };
         fx.Params.push_back(p);
         return fx;
       }});
  ext::reaper::Initialize();
  ext::TTrack& track = *ext::reaper::activeProject()->tracks(0);
  ext::TFXParam& param = *track.addFxByName("VST: Fine (Bench)")->Params().items(0);
  sim::SimFxParam& simParam = sim::TrackFx(track.Handle(), 0)->Params[0];
  CountCalls();
  gCalls = 0;
  std::uint64_t passes = 0;
  double sum = 0;
  for (auto _ : state) {
    simParam.Value = 0;
    sum += param.ChangeValue(1);
    passes += static_cast<std::uint64_t>(param.LastPasses());
  }
  benchmark::DoNotOptimize(sum);
  const auto iterations = static_cast<double>(state.iterations());
  state.counters["passes"] = static_cast<double>(passes) / iterations;
  state.counters["reaper_calls"] = static_cast<double>(gCalls) / iterations;
  ext::reaper::Finalize();
  sim::ResetSession();
}

// A text changing every 1, 3, 10 and 100 steps, and one that never changes (the pass bound).
BENCHMARK(ChangeValueScan)
    ->Arg(1)
    ->Arg(3)
    ->Arg(10)
    ->Arg(100)
    ->Arg(0)
    ->Unit(benchmark::kMicrosecond);

} // namespace
