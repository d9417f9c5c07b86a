// Moving through a large project track by track, as the user does with the arrow keys: each key
// is a new command (the model asked afresh), the next track, and its spoken sentence with every
// part of the profile on. 500 tracks in folders with 50 items, 5 effects and 3 sends each; a key
// should take well under 50 µs. The REAPER calls a key makes are counted through the function
// table. The item sentence of an item of 8 takes whose active take holds a MIDI source of about 1
// MB: a key should stay under 300 µs, and the chunk bytes REAPER copies for it under three times
// the item's chunk.
#include "extension/host/configuration.h"
#include "extension/host/funcs.files.h"
#include "extension/host/funcs.timing.h"
#include "extension/host/glob.h"
#include "extension/host/profiles.h"
#include "extension/host/reapersdk.h"
#include "extension/model/actioncounter.h"
#include "extension/model/reaitems.h"
#include "extension/model/reaprojects.h"
#include "extension/model/reatracks.h"
#include "extension/model/speaker.describe.h"
#include "extension/model/ureaper.h"
#include "platform/win_sim.h"
#include "sim/reaper/sim_project.h"
#include "sim/reaper/sim_reaper.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

using namespace qev;

std::uint64_t ReaperCalls = 0;
std::uint64_t SentenceCalls = 0;
std::uint64_t ChunkBytes = 0; // what REAPER wrote into the item chunk buffers it was given

// Stands in for one typed function of the table: counts the call and passes it on.
template <auto Member> struct TCounted;
template <typename R, typename... A, R (*ext::TReaperApi::*Member)(A...)> struct TCounted<Member> {
  static inline R (*Original)(A...) = nullptr;
  static R Call(A... args) {
    ++ReaperCalls;
    return Original(args...);
  }
  static void Install() {
    Original = ext::ReaperApi.*Member;
    if (Original != nullptr) {
      ext::ReaperApi.*Member = &Call;
    }
  }
};

bool (*OriginalItemChunk)(ext::MediaItem*, char*, int, bool) = nullptr;
bool CountedItemChunk(ext::MediaItem* item, char* buffer, int size, bool undo) {
  const bool whole = OriginalItemChunk(item, buffer, size, undo);
  if (buffer != nullptr && size > 0) {
    ChunkBytes += std::strlen(buffer);
  }
  return whole;
}

void CountReaperCalls() {
#define QEV_BENCH_UNTYPED(name)
#define QEV_BENCH_TYPED(name, result, parameters) TCounted<&ext::TReaperApi::name>::Install();
  QEV_REAPER_FUNCTIONS(QEV_BENCH_UNTYPED, QEV_BENCH_TYPED, QEV_BENCH_UNTYPED)
#undef QEV_BENCH_UNTYPED
#undef QEV_BENCH_TYPED
}

std::string FolderProject(int tracks, int items) {
  std::string text = "<REAPER_PROJECT 0.1 \"7.0/bench\" 0\n  TEMPO 120 4 4\n";
  for (int i = 0; i < tracks; ++i) {
    const int depth = i % 10 == 0 ? 1 : i % 10 == 9 ? -1 : 0;
    const int kind = depth == 1 ? 1 : depth < 0 ? 2 : 0;
    text += "  <TRACK\n    NAME \"Track " + std::to_string(i + 1) + "\"\n    ISBUS " +
            std::to_string(kind) + " " + std::to_string(depth) + "\n    MUTESOLO 0 " +
            std::to_string(i % 3 == 0 ? 1 : 0) + " 0\n    IPHASE " + std::to_string(i % 2) +
            "\n    PEAKCOL " + std::to_string(16576 + i) + "\n";
    // Three sends from each track: this one receives from the next three.
    for (int s = 1; s <= 3; ++s) {
      text += "    AUXRECV " + std::to_string((i + s) % tracks) + " 0 1 0 0 0 0 0 0 -1 0 -1\n";
    }
    text += "    <FXCHAIN\n      SHOW 0\n      LASTSEL 0\n      DOCKED 0\n";
    for (int f = 0; f < 5; ++f) {
      text += "      BYPASS 0 0 0\n      <JS utility/effect" + std::to_string(f) +
              " \"\"\n        0 -6 0 - - - - - - - - - - - - - - - - - - - - - - - - - -\n"
              "      >\n      FLOATPOS 0 0 0 0\n      FXID {" +
              std::to_string(i) + "-" + std::to_string(f) + "}\n      WAK 0 0\n";
    }
    text += "    >\n";
    for (int j = 0; j < items; ++j) {
      text += "    <ITEM\n      POSITION " + std::to_string(j) +
              "\n      LENGTH 1\n"
              "      NAME take\n    >\n";
    }
    text += "  >\n";
  }
  return text + ">\n";
}

// The simulated REAPER with one project loaded, the extension's settings and default profile in
// a temporary folder, and the model started; all undone at the end.
class TDescribeSetup {
public:
  TDescribeSetup(const std::string& projectText, const char* folderName)
      : fReaper({"/opt/reaper", "/res", {}}),
        fFolder(std::filesystem::temp_directory_path() / folderName) {
    sim::ResetSession();
    std::string error;
    fLoaded = ext::ImportReaperApi(fReaper.PluginInfo()) &&
              sim::Session().CurrentProject().Load(projectText, error);
    if (!fLoaded) {
      return;
    }
    ext::RememberUiThread();
    ext::TDirs.Profiles = (fFolder / "profiles").string();
    ext::ForceFolders(ext::TDirs.Profiles);
    ext::conf = std::make_unique<ext::TConfigManager>("qev", fFolder.string());
    ext::conf->Sections("profiles")
        .RegisterParam("current", ext::cpEnum, 0, true)
        .addEnum("default");
    ext::profile = std::make_unique<ext::TProfile>();
    ext::reaper::Initialize();
  }
  ~TDescribeSetup() {
    if (!fLoaded) {
      return;
    }
    ext::reaper::Finalize();
    ext::profile.reset();
    ext::conf.reset();
    std::filesystem::remove_all(fFolder);
  }
  bool Loaded() const { return fLoaded; }

private:
  platform::ScopedSimWindowSystem fWindows;
  sim::SimReaper fReaper;
  std::filesystem::path fFolder;
  bool fLoaded = false;
};

void NextTrackAndDescribe(benchmark::State& state) {
  TDescribeSetup setup(FolderProject(500, 50), "qev-bench-describe");
  if (!setup.Loaded()) {
    state.SkipWithError("the simulated project could not be set up");
    return;
  }
  ext::profile->Sections("track_list").SetParams("speak_color", true);
  ext::TProject& project = *ext::reaper::activeProject();
  ext::TTrack* track = nullptr;
  std::size_t characters = 0;
  CountReaperCalls();
  ReaperCalls = 0;
  SentenceCalls = 0;
  for (auto _ : state) {
    ++ext::ActionCounter;
    track = project.NextTrack(track);
    if (track == nullptr) {
      track = project.NextTrack(nullptr);
    }
    const std::uint64_t before = ReaperCalls;
    const std::string sentence = ext::describe::TrackText(*track, false);
    SentenceCalls += ReaperCalls - before;
    characters += sentence.size();
    benchmark::DoNotOptimize(characters);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["reaper_calls_per_key"] =
      static_cast<double>(ReaperCalls) / static_cast<double>(state.iterations());
  state.counters["sentence_calls_per_key"] =
      static_cast<double>(SentenceCalls) / static_cast<double>(state.iterations());
}

BENCHMARK(NextTrackAndDescribe)->Unit(benchmark::kMicrosecond);

// One track, one item of 8 takes with names outside ASCII; the fourth take (the active one) holds
// a MIDI source of about 1 MB, the others short ones.
std::string BigMidiItemProject() {
  std::string text = "<REAPER_PROJECT 0.1 \"7.0/bench\" 0\n  TEMPO 120 4 4\n"
                     "  <TRACK\n    NAME \"Клавиши\"\n    <ITEM\n      POSITION 0\n"
                     "      LENGTH 4\n";
  for (int take = 0; take < 8; ++take) {
    if (take > 0) {
      text += take == 3 ? "      TAKE SEL\n" : "      TAKE\n";
    }
    text += "      NAME \"Дубль " + std::to_string(take + 1) +
            " – grüße\"\n"
            "      <SOURCE MIDI\n        HASDATA 1 960 QN\n";
    const int events = take == 3 ? 66000 : 16;
    for (int e = 0; e < events; ++e) {
      text += e % 2 == 0 ? "        E 240 90 3c 60\n" : "        E 240 80 3c 00\n";
    }
    text += "        E 0 b0 7b 00\n      >\n";
  }
  return text + "    >\n  >\n>\n";
}

void DescribeItemOfEightTakes(benchmark::State& state) {
  TDescribeSetup setup(BigMidiItemProject(), "qev-bench-describe-item");
  if (!setup.Loaded()) {
    state.SkipWithError("the simulated project could not be set up");
    return;
  }
  ext::TProject& project = *ext::reaper::activeProject();
  ext::TItem* item = project.tracks(0) != nullptr ? project.tracks(0)->items(0) : nullptr;
  if (item == nullptr) {
    state.SkipWithError("the item was not found");
    return;
  }
  const std::size_t chunk = item->GetStateChunk().size();
  CountReaperCalls();
  ReaperCalls = 0;
  OriginalItemChunk = ext::ReaperApi.GetItemStateChunk;
  ext::ReaperApi.GetItemStateChunk = &CountedItemChunk;
  ChunkBytes = 0;
  std::size_t characters = 0;
  for (auto _ : state) {
    ++ext::ActionCounter; // each key a new command: nothing read before is trusted
    const std::string sentence = ext::describe::ItemText(*item, false);
    characters += sentence.size();
    benchmark::DoNotOptimize(characters);
  }
  ext::ReaperApi.GetItemStateChunk = OriginalItemChunk;
  state.counters["reaper_calls_per_key"] =
      static_cast<double>(ReaperCalls) / static_cast<double>(state.iterations());
  state.counters["chunk_bytes"] = static_cast<double>(chunk);
  state.counters["copied_per_key_over_chunk"] = static_cast<double>(ChunkBytes) /
                                                static_cast<double>(state.iterations()) /
                                                static_cast<double>(chunk);
}

BENCHMARK(DescribeItemOfEightTakes)->Unit(benchmark::kMicrosecond);

} // namespace
