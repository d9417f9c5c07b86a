// The list view at the friend list's and the chat history's scale, 10,000 rows. Targets: adding
// them under 10 ms, UidToIndex under 100 ns, deleting the current row under 5 µs.
#include "client/cross_controls/CC.listview.h"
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

} // namespace

BENCHMARK_MAIN();
