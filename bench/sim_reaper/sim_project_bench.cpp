// Loading and saving a large project in the simulated REAPER: the time of each, and the memory
// the loaded project holds and needs at most while it loads, against the file's size. Memory is
// counted by this program's own operator new, so the figures are the model's and not the heap's.
#include "sim/reaper/sim_project.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

namespace {

// Builds a synthetic project text once, then times parsing it and writing it back. The replaced
// global operators new and delete route the program's ordinary allocations through Allocate and
// Release, which keep this running total of requested bytes and the high-water mark beside it. The
// load benchmark reads both around a single load to get what the project holds and the most it
// needed. The save benchmark uses only the time, and fails unless the output equals the input byte
// for byte.
std::atomic<std::size_t> Allocated{0};
std::atomic<std::size_t> Peak{0};

// Each block carries its size in front of it, so that every delete can give it back.
constexpr std::size_t Header = alignof(std::max_align_t);

void* Allocate(std::size_t size) {
  auto* block = static_cast<unsigned char*>(std::malloc(size + Header));
  if (block == nullptr) {
    throw std::bad_alloc();
  }
  *reinterpret_cast<std::size_t*>(block) = size;
  const std::size_t now = Allocated += size;
  std::size_t peak = Peak.load();
  // A failed exchange reloads peak with the current value, so the loop ends once this thread has
  // stored its total or another has stored one at least as high.
  while (now > peak && !Peak.compare_exchange_weak(peak, now)) {
  }
  return block + Header;
}

void Release(void* pointer) noexcept {
  // Deleting null is legal and has no header to step back to.
  if (pointer == nullptr) {
    return;
  }
  auto* block = static_cast<unsigned char*>(pointer) - Header;
  Allocated -= *reinterpret_cast<std::size_t*>(block);
  std::free(block);
}

} // namespace

// Replacements must stand at global scope. All forms of new and delete here have to use the same
// header, since Release steps back over it before freeing.
void* operator new(std::size_t size) {
  return Allocate(size);
}
void* operator new[](std::size_t size) {
  return Allocate(size);
}
void operator delete(void* pointer) noexcept {
  Release(pointer);
}
void operator delete[](void* pointer) noexcept {
  Release(pointer);
}
// The size passed in is not needed, because the header already holds it.
void operator delete(void* pointer, std::size_t) noexcept {
  Release(pointer);
}
void operator delete[](void* pointer, std::size_t) noexcept {
  Release(pointer);
}

namespace {

using namespace qev;

// The number comes first and the kind last, both in hex: Guid(1, 11) gives
// {0000000B-1A2B-4C3D-8E4F-000000000001}.
std::string Guid(int kind, int number) {
  char text[64];
  std::snprintf(text, sizeof text, "{%08X-1A2B-4C3D-8E4F-%012X}", number, kind);
  return text;
}

// A project as REAPER writes it on Windows: CR LF line ends, tracks with their usual lines and
// items of one audio take each.
std::string LargeProject(int tracks, int itemsPerTrack) {
  std::string text = "<REAPER_PROJECT 0.1 \"7.1/win64\" 1733980000\r\n  RIPPLE 0\r\n"
                     "  TEMPO 120 4 4\r\n  CURSOR 0\r\n";
  for (int t = 1; t <= tracks; ++t) {
    const std::string name = "Track " + std::to_string(t);
    const std::string id = Guid(0, t);
    text += "  <TRACK " + id + "\r\n    NAME \"" + name +
            "\"\r\n    PEAKCOL 16576\r\n    BEAT -1\r\n    AUTOMODE 0\r\n"
            "    VOLPAN 1 0 -1 -1 1\r\n    MUTESOLO 0 0 0\r\n    IPHASE 0\r\n    PLAYOFFS 0 1\r\n"
            "    ISBUS 0 0\r\n    BUSCOMP 0 0 0 0 0\r\n    SHOWINMIX 1 0.6667 0.5 1 0.5 0 0 0\r\n"
            "    FREEMODE 0\r\n    SEL 0\r\n    REC 0 0 1 0 0 0 0 0\r\n    VU 2\r\n"
            "    TRACKHEIGHT 0 0 0 0 0 0 0\r\n    INQ 0 0 0 0.5 100 0 0 100\r\n    NCHAN 2\r\n"
            "    FX 1\r\n    TRACKID " +
            id + "\r\n    PERF 0\r\n    MIDIOUT -1\r\n    MAINSEND 1 0\r\n";
    for (int i = 1; i <= itemsPerTrack; ++i) {
      const std::string file = name + " item " + std::to_string(i) + ".wav";
      // Ids are t * 10 + i, so track 1 uses 11 to 15 and track 2 starts at 21. They stay distinct
      // up to ten items a track; an eleventh on track 1 would also get 21.
      text += "    <ITEM\r\n      POSITION " + std::to_string(i * 4) +
              "\r\n      SNAPOFFS 0\r\n      LENGTH 4\r\n      LOOP 1\r\n      ALLTAKES 0\r\n"
              "      FADEIN 1 0.01 0 1 0 0 0\r\n      FADEOUT 1 0.01 0 1 0 0 0\r\n"
              "      MUTE 0 0\r\n      SEL 0\r\n      IGUID " +
              Guid(1, t * 10 + i) + "\r\n      IID " + std::to_string(t * 10 + i) +
              "\r\n      NAME \"" + file +
              "\"\r\n      VOLPAN 1 0 1 -1\r\n      SOFFS 0\r\n"
              "      PLAYRATE 1 1 0 -1 0 0.0025\r\n      CHANMODE 0\r\n      GUID " +
              Guid(2, t * 10 + i) + "\r\n      <SOURCE WAVE\r\n        FILE \"Audio/" + file +
              "\"\r\n      >\r\n    >\r\n";
    }
    text += "  >\r\n";
  }
  return text + ">\r\n";
}

const std::string& Project() {
  // Built on the first call and shared afterwards: 8000 tracks with 40,000 items.
  static const std::string text = LargeProject(8000, 5);
  return text;
}

void ReportMemory(benchmark::State& state, std::size_t held, std::size_t peak) {
  const double size = static_cast<double>(Project().size());
  state.counters["file_MB"] = size / (1024 * 1024);
  state.counters["held_per_file_byte"] = static_cast<double>(held) / size;
  state.counters["peak_per_file_byte"] = static_cast<double>(peak) / size;
}

void LoadLargeProject(benchmark::State& state) {
  // Fetched before the loop so that building the text falls outside both the timing and the memory
  // baseline.
  const std::string& text = Project();
  std::size_t held = 0, peak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto project = std::make_unique<sim::SimProject>();
    const std::size_t before = Allocated.load();
    // Peak otherwise only rises, so it is lowered to the baseline to forget building the text and
    // earlier iterations.
    Peak = before;
    state.ResumeTiming();
    std::string error;
    if (!project->Load(text, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    state.PauseTiming();
    // Read while the project is still alive. With a baseline of 100, a peak of 350 and 300 now,
    // held is 200 and peak 250.
    held = Allocated.load() - before;
    peak = Peak.load() - before;
    // Destroyed while the timer is paused, so teardown does not count as loading.
    project.reset();
    state.ResumeTiming();
  }
  ReportMemory(state, held, peak);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

void SaveLargeProject(benchmark::State& state) {
  sim::SimProject project;
  std::string error;
  if (!project.Load(Project(), error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  bool same = true;
  for (auto _ : state) {
    const std::string saved = project.Save();
    // Only sizes are compared inside the timed loop, to keep the check cheap; the full comparison
    // follows once, after it.
    same = same && saved.size() == Project().size();
    benchmark::DoNotOptimize(saved.data());
  }
  if (!same || project.Save() != Project()) {
    state.SkipWithError("the saved project differs from the loaded one");
    return;
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(Project().size()));
}

BENCHMARK(LoadLargeProject)->Unit(benchmark::kMillisecond);
BENCHMARK(SaveLargeProject)->Unit(benchmark::kMillisecond);

} // namespace
