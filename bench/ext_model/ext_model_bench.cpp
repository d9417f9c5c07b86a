// Describing every track of a large project through the object model, as a listing of tracks
// does: each track's wrapper is found (or made) by handle and its name, folder state,
// visibility, selection and item count are read from REAPER.
#include "extension/host/reapersdk.h"
#include "extension/model/actioncounter.h"
#include "extension/model/reaenvelopes.h"
#include "extension/model/reaprojects.h"
#include "extension/model/reatracks.h"
#include "extension/model/ureaper.h"
#include "platform/win_sim.h"
#include "sim/reaper/sim_project.h"
#include "sim/reaper/sim_reaper.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

using namespace qev;

std::string LargeProject(int tracks) {
  std::string text = "<REAPER_PROJECT 0.1 \"7.0/bench\" 0\n  TEMPO 120 4 4\n";
  for (int i = 0; i < tracks; ++i) {
    // Every tenth track opens a folder that the next nine fill and the ninth closes.
    const int depth = i % 10 == 0 ? 1 : i % 10 == 9 ? -1 : 0;
    const int kind = depth == 1 ? 1 : depth < 0 ? 2 : 0;
    text += "  <TRACK\n    NAME \"Track number " + std::to_string(i + 1) + "\"\n    ISBUS " +
            std::to_string(kind) + " " + std::to_string(depth) +
            "\n    SHOWINMIX 1 0.6667 0.5 1 0.5 0 0 0\n    <ITEM\n      POSITION " +
            std::to_string(i % 7) + "\n      NAME take\n    >\n  >\n";
  }
  return text + ">\n";
}

void DescribeEveryTrack(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  platform::ScopedSimWindowSystem windows;
  sim::SimReaper reaper({"/opt/reaper", "/res", {}});
  sim::ResetSession();
  std::string error;
  if (!ext::ImportReaperApi(reaper.PluginInfo()) ||
      !sim::Session().CurrentProject().Load(LargeProject(count), error)) {
    state.SkipWithError("the simulated project could not be set up");
    return;
  }
  ext::reaper::Initialize();
  std::size_t characters = 0;
  for (auto _ : state) {
    // A new command: the model is asked afresh, as after every key press.
    ++ext::ActionCounter;
    ext::TProject& project = *ext::reaper::activeProject();
    for (int i = 0; i < project.countTracks(); ++i) {
      ext::TTrack* track = project.tracks(i);
      const std::string name = track->name();
      characters += name.size() + (track->showInTCP() ? 1 : 0) + (track->selected() ? 1 : 0) +
                    static_cast<std::size_t>(track->countItems());
    }
    benchmark::DoNotOptimize(characters);
  }
  state.SetItemsProcessed(state.iterations() * count);
  state.SetComplexityN(count);
  ext::reaper::Finalize();
  sim::ResetSession();
}

// 2,000 tracks is the target (under 5 ms); 1,000 to 8,000 (doubling) shows the cost grows with the
// count, not its square (each lookup validates the wrapper it finds, the first after a command
// sweeps).
BENCHMARK(DescribeEveryTrack)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Arg(8000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// findMediaItem over three tabs of 200 tracks with 100 items each, once the wrappers exist (a
// warm call within one command), with the ValidatePtr calls it makes.
std::uint64_t gValidations = 0;
decltype(ext::TReaperApi::ValidatePtr) gValidatePtr = nullptr;

bool CountedValidatePtr(void* pointer, const char* type) {
  ++gValidations;
  return gValidatePtr(pointer, type);
}

std::string ItemsProject(int tracks, int items) {
  std::string text = "<REAPER_PROJECT 0.1 \"7.0/bench\" 0\n  TEMPO 120 4 4\n";
  for (int i = 0; i < tracks; ++i) {
    text += "  <TRACK\n    NAME t\n";
    for (int k = 0; k < items; ++k) {
      text += "    <ITEM\n      POSITION " + std::to_string(k) + "\n    >\n";
    }
    text += "  >\n";
  }
  return text + ">\n";
}

void FindMediaItemWarm(benchmark::State& state) {
  platform::ScopedSimWindowSystem windows;
  sim::SimReaper reaper({"/opt/reaper", "/res", {}});
  sim::ResetSession();
  std::string error;
  bool loaded = ext::ImportReaperApi(reaper.PluginInfo());
  const std::string text = ItemsProject(200, 100);
  for (int tab = 0; tab < 3 && loaded; ++tab) {
    sim::SimProject& project = tab == 0 ? sim::Session().CurrentProject() : sim::Session().NewTab();
    loaded = project.Load(text, error);
  }
  if (!loaded) {
    state.SkipWithError("the simulated projects could not be set up");
    return;
  }
  ext::reaper::Initialize();
  gValidatePtr = ext::ReaperApi.ValidatePtr;
  ext::ReaperApi.ValidatePtr = &CountedValidatePtr;
  ++ext::ActionCounter;
  ext::MediaItem* last = ext::ReaperApi.GetTrackMediaItem(
      ext::ReaperApi.GetTrack(reinterpret_cast<ext::ReaProject*>(sim::Session().Tabs[2].get()),
                              199),
      99);
  benchmark::DoNotOptimize(ext::reaper::findMediaItem(last)); // makes every wrapper
  gValidations = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ext::reaper::findMediaItem(last));
  }
  state.counters["ValidatePtr_per_call"] =
      static_cast<double>(gValidations) / static_cast<double>(state.iterations());
  ext::ReaperApi.ValidatePtr = gValidatePtr;
  ext::reaper::Finalize();
  sim::ResetSession();
}

BENCHMARK(FindMediaItemWarm)->Unit(benchmark::kMicrosecond);

// One envelope block of `points` points, shown or hidden.
std::string EnvelopeBlock(const std::string& key, bool shown, int points) {
  std::string text = "    <" + key + "\n      ACT 1 -1\n      VIS " + (shown ? "1" : "0") +
                     " 1 1\n      ARM 0\n      DEFSHAPE 0 -1 -1\n";
  for (int i = 0; i < points; ++i) {
    text += "      PT " + std::to_string(i) + " 0.5 0\n";
  }
  return text + "    >\n";
}

// The first track has its eight envelopes and fourteen sends with three envelopes each: fifty
// envelopes in its list, every other one shown.
std::string EnvelopesProject(int points) {
  static const char* const own[] = {"VOLENV2",   "VOLENV",   "PANENV2", "PANENV",
                                    "WIDTHENV2", "WIDTHENV", "VOLENV3", "MUTEENV"};
  static const char* const sent[] = {"AUXVOLENV", "AUXPANENV", "AUXMUTEENV"};
  std::string text = "<REAPER_PROJECT 0.1 \"7.0/bench\" 0\n  TEMPO 120 4 4\n  <TRACK\n";
  int n = 0;
  for (const char* key : own) {
    text += EnvelopeBlock(key, n++ % 2 == 0, points);
  }
  text += "  >\n";
  for (int receiver = 0; receiver < 14; ++receiver) {
    text += "  <TRACK\n    AUXRECV 0 0 1 0 0 0 0 0 0 -1 0 -1\n";
    for (const char* key : sent) {
      text += EnvelopeBlock(key, n++ % 2 == 0, points);
    }
    text += "  >\n";
  }
  return text + ">\n";
}

std::uint64_t gChunkReads = 0;
decltype(ext::TReaperApi::GetEnvelopeStateChunk) gGetEnvelopeStateChunk = nullptr;

// Counts whole reads: a call whose buffer held the chunk (a growing reader's smaller tries
// are not reads of their own).
bool CountedGetEnvelopeStateChunk(ext::TrackEnvelope* envelope, char* buffer, int size,
                                  bool isUndo) {
  const bool read = gGetEnvelopeStateChunk(envelope, buffer, size, isUndo);
  if (read && std::strlen(buffer) < static_cast<std::size_t>(size) - 2) {
    ++gChunkReads;
  }
  return read;
}

// countVisibled (range 0) or lastShow (range 1) over fifty envelopes of 10,000 points, each a
// new command; chunk reads per envelope per operation are counted.
void EnvelopeListOperation(benchmark::State& state) {
  platform::ScopedSimWindowSystem windows;
  sim::SimReaper reaper({"/opt/reaper", "/res", {}});
  sim::ResetSession();
  std::string error;
  if (!ext::ImportReaperApi(reaper.PluginInfo()) ||
      !sim::Session().CurrentProject().Load(EnvelopesProject(10000), error)) {
    state.SkipWithError("the simulated project could not be set up");
    return;
  }
  ext::reaper::Initialize();
  gGetEnvelopeStateChunk = ext::ReaperApi.GetEnvelopeStateChunk;
  ext::ReaperApi.GetEnvelopeStateChunk = &CountedGetEnvelopeStateChunk;
  ++ext::ActionCounter;
  ext::TEnvelopes& list = ext::reaper::activeProject()->tracks(0)->Envelopes();
  const int envelopes = list.Count();
  int visible = 0;
  gChunkReads = 0;
  for (auto _ : state) {
    ++ext::ActionCounter;
    if (state.range(0) == 0) {
      visible = list.countVisibled();
    } else {
      benchmark::DoNotOptimize(list.lastShow());
    }
  }
  state.counters["envelopes"] = envelopes;
  state.counters["visible"] = visible;
  state.counters["chunk_reads_per_envelope"] =
      static_cast<double>(gChunkReads) / static_cast<double>(state.iterations()) / envelopes;
  ext::ReaperApi.GetEnvelopeStateChunk = gGetEnvelopeStateChunk;
  ext::reaper::Finalize();
  sim::ResetSession();
}

BENCHMARK(EnvelopeListOperation)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Reading every point of one envelope of 10,000 points into the point list, as the first point
// key of a command does.
void RefreshEnvelopePoints(benchmark::State& state) {
  platform::ScopedSimWindowSystem windows;
  sim::SimReaper reaper({"/opt/reaper", "/res", {}});
  sim::ResetSession();
  std::string error;
  if (!ext::ImportReaperApi(reaper.PluginInfo()) ||
      !sim::Session().CurrentProject().Load(EnvelopesProject(10000), error)) {
    state.SkipWithError("the simulated project could not be set up");
    return;
  }
  ext::reaper::Initialize();
  ++ext::ActionCounter;
  ext::TEPoints& points = ext::reaper::activeProject()->tracks(0)->Envelopes().items(0)->Points();
  double sum = 0;
  for (auto _ : state) {
    ++ext::ActionCounter;
    sum += points.items(9999)->Position();
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * 10000);
  ext::reaper::Finalize();
  sim::ResetSession();
}

BENCHMARK(RefreshEnvelopePoints)->Unit(benchmark::kMillisecond);

} // namespace
