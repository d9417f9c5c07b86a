// The list view at the friend list's and the chat history's scale, 10,000 rows, and the text of a
// shortcut. Targets: adding the rows under 10 ms, UidToIndex under 100 ns, deleting the current
// row under 5 µs; a shortcut's text under 200 ns.
#include "client/cross_controls/CC.listview.h"
#include "client/cross_controls/CC.shortcutedit.h"
#include "tests/client/cross_controls/toolkit_stubs.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <memory>
#include <random>
#include <vector>

namespace {

using namespace qev::client;
using namespace qev::client::testing;

constexpr int Rows = 10000;

struct Window {
  TStubWindow window;
  TStubInterf interf{window};
  TListView& Make() {
    auto made = std::make_unique<TListView>(&interf, u"list");
    TListView& view = *made;
    interf.addChild(view);
    made.release(); // the container owns its children
    return view;
  }
};

void Fill(TListView& view, int rows) {
  for (int i = 0; i < rows; ++i)
    view.addValues({Variant(u"friend|name"), Variant(u"online")}, nullptr);
}

void ListViewAdd10000Rows(benchmark::State& state) {
  Window w;
  for (auto _ : state) {
    state.PauseTiming();
    w.interf.Clear();
    TListView& view = w.Make();
    state.ResumeTiming();
    Fill(view, Rows);
    benchmark::DoNotOptimize(view.Count());
  }
}
BENCHMARK(ListViewAdd10000Rows)->Unit(benchmark::kMillisecond);

void ListViewUidToIndex(benchmark::State& state) {
  Window w;
  TListView& view = w.Make();
  Fill(view, Rows);
  std::vector<int64_t> uids;
  for (int i = 0; i < Rows; ++i)
    uids.push_back(view.uids(i));
  std::shuffle(uids.begin(), uids.end(), std::mt19937(1));
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(view.UidToIndex(uids[i++ % uids.size()]));
  }
}
BENCHMARK(ListViewUidToIndex);

void ListViewDeleteCurrentRow(benchmark::State& state) {
  Window w;
  TListView& view = w.Make();
  Fill(view, Rows);
  for (auto _ : state) {
    state.PauseTiming();
    if (view.Count() < Rows / 2)
      Fill(view, Rows - view.Count());
    view.SetItemIndex(view.Count() / 2);
    state.ResumeTiming();
    view.deleteRow(view.Count() / 2);
  }
}
BENCHMARK(ListViewDeleteCurrentRow)->Unit(benchmark::kMicrosecond);

// The same without pausing the clock around each set-up (a pause costs a clock reading, which
// is a system call on some machines): choosing the current row is timed too, so this is an
// upper bound of the deletion.
void ListViewChooseAndDeleteCurrentRow(benchmark::State& state) {
  Window w;
  TListView& view = w.Make();
  Fill(view, Rows);
  for (auto _ : state) {
    if (view.Count() < Rows / 2) {
      state.PauseTiming();
      Fill(view, Rows - view.Count());
      state.ResumeTiming();
    }
    view.SetItemIndex(view.Count() / 2);
    view.deleteRow(view.Count() / 2);
  }
}
BENCHMARK(ListViewChooseAndDeleteCurrentRow)->Unit(benchmark::kMicrosecond);

// Codes as windows' shortcut handlers produce them: plain keys, letters with modifiers, function
// keys, keys named by the layout and a key without a name.
void ShortCutTextOfACode(benchmark::State& state) {
  const uint16_t codes[] = {0x6053, 0x0074, 0xE0BC, 0x402E, 0x8026, 0x0041, 0x2087, 0x006B, 0x00FF};
  size_t i = 0;
  size_t length = 0;
  for (auto _ : state) {
    const std::u16string text = ShortCutText(codes[i++ % std::size(codes)]);
    length += text.size();
    benchmark::DoNotOptimize(text.data());
  }
  benchmark::DoNotOptimize(length);
}
BENCHMARK(ShortCutTextOfACode);

} // namespace

BENCHMARK_MAIN();
