// The toolkit's hot paths over a window of 500 controls. Targets: Realign of a three-level
// wrapping tree under 2 ms, a Realign whose autosizing panels grow (a second placement pass)
// under twice a plain one, applyFlexOrder of 200 children in random order under 50 µs (beside
// the exchange sort it replaces, with the same result), and focusNext under 5 µs.
#include "tests/client/cross_controls/toolkit_stubs.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

using namespace qev::client;
using namespace qev::client::testing;
using qev::platform::ui::ControlKind;

// A wrapping interface with 10 wrapping panels of 7 panels of 6 widgets: 500 controls.
struct Window {
  Window() {
    interf.FlexBox()->SetFlexWrap(TWrap::Wrap);
    interf.FlexBox()->SetFlexDirection(TFlexDirection::Row);
    for (int i = 0; i < 10; ++i) {
      TPanel& outer = AddBox(interf, u"outer");
      outers.push_back(&outer);
      outer.FlexBox()->SetFlexWrap(TWrap::Wrap);
      outer.FlexBox()->SetFlexDirection(TFlexDirection::Row);
      outer.SetMaxWidth(200);
      for (int j = 0; j < 7; ++j) {
        TPanel& inner = AddBox(outer, u"inner");
        inner.FlexBox()->SetFlexWrap(TWrap::Wrap);
        inner.FlexBox()->SetFlexDirection(TFlexDirection::Row);
        panels.push_back(&inner);
        for (int k = 0; k < 6; ++k) {
          TStubWidget& w = AddWidget(inner, u"w", ControlKind::Edit);
          w.setSize(10 + k, 8 + j);
          widgets.push_back(&w);
        }
      }
    }
  }
  TStubWindow window;
  TStubInterf interf{window};
  std::vector<TPanel*> outers;
  std::vector<TPanel*> panels;
  std::vector<TStubWidget*> widgets;
};

void RealignAfterAChange(benchmark::State& state) {
  Window w;
  w.interf.Realign();
  int i = 0;
  for (auto _ : state) {
    TStubWidget& changed = *w.widgets[static_cast<size_t>(i++ % 420)];
    changed.setSize(10 + i % 5, 12);
    w.interf.Realign();
    benchmark::DoNotOptimize(changed.Obj()->Bounds());
  }
}
BENCHMARK(RealignAfterAChange)->Unit(benchmark::kMicrosecond);

void RealignFirstTime(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto w = std::make_unique<Window>();
    state.ResumeTiming();
    w->interf.Realign();
    benchmark::DoNotOptimize(w->interf.Obj()->Bounds());
    state.PauseTiming();
    w.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(RealignFirstTime)->Unit(benchmark::kMicrosecond);

// An autosizing panel that notes when it asks for another pass.
class TimedPanel : public TPanel {
public:
  TimedPanel(TContainer& owner, std::u16string name) : TPanel(&owner, std::move(name), true) {}
  bool UpdateBounds() override {
    const bool placed = TPanel::UpdateBounds();
    if (!placed)
      AskedAt = std::chrono::steady_clock::now();
    return placed;
  }
  std::chrono::steady_clock::time_point AskedAt;
};

// One autosizing panel with a widget placed at `extent`: beyond its edge it grows, which takes a
// second layout and placement pass; inside, one pass does. The panel is shrunk back between
// iterations, so both variants lay out the same dirty tree. The growing variant also reports its
// two passes apart (first: the layout and the placements up to the panel's request; second: the
// layout and all placements after it), timed by the same clock.
void RealignAutosized(benchmark::State& state, int extent, bool grows) {
  Window w;
  auto& panel = AddChild<TimedPanel>(*w.outers[0], u"timed");
  panel.SetAutosize(true);
  AddWidget(panel, u"near", ControlKind::Edit).setSize(40, 30);
  AddWidget(panel, u"far", ControlKind::Edit).setBounds(0, 0, extent, extent);
  w.interf.Realign();
  double first = 0, second = 0;
  for (auto _ : state) {
    state.PauseTiming();
    panel.SetMinWidth(0);
    panel.SetMaxWidth(0);
    panel.SetMinHeight(0);
    panel.SetMaxHeight(0);
    panel.Obj()->SetBounds({0, 0, 1, 1});
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    w.interf.Realign();
    const auto end = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(panel.Obj()->Bounds());
    if (grows) {
      first += std::chrono::duration<double, std::micro>(panel.AskedAt - start).count();
      second += std::chrono::duration<double, std::micro>(end - panel.AskedAt).count();
    }
  }
  if ((panel.MaxHeight() == extent) != grows)
    state.SkipWithError("the panel did not do what the variant measures");
  if (grows) {
    state.counters["first_pass_us"] = benchmark::Counter(first, benchmark::Counter::kAvgIterations);
    state.counters["second_pass_us"] =
        benchmark::Counter(second, benchmark::Counter::kAvgIterations);
  }
}

void RealignWithAutosizeGrowth(benchmark::State& state) {
  RealignAutosized(state, 120, true);
}
BENCHMARK(RealignWithAutosizeGrowth)->Unit(benchmark::kMicrosecond);

void RealignWithoutGrowth(benchmark::State& state) {
  RealignAutosized(state, 10, false);
}
BENCHMARK(RealignWithoutGrowth)->Unit(benchmark::kMicrosecond);

// The order the exchange sort of the original algorithm gives: swap the first adjacent pair out
// of order and scan again from the start.
std::vector<TCustomControl*> ExchangeSorted(std::vector<TCustomControl*> list) {
  auto key = [](const TCustomControl* c) { return c->fFlexOrder < 0 ? INT32_MAX : c->fFlexOrder; };
  for (bool swapped = true; swapped;) {
    swapped = false;
    for (size_t i = 0; i + 1 < list.size(); ++i) {
      if (key(list[i + 1]) < key(list[i])) {
        std::swap(list[i], list[i + 1]);
        swapped = true;
        break;
      }
    }
  }
  return list;
}

struct OrderFixture {
  OrderFixture() {
    for (int i = 0; i < 200; ++i)
      children.push_back(&AddWidget(interf, u"c", ControlKind::Edit));
  }
  void Shuffle() {
    std::vector<int32_t> orders(children.size());
    for (size_t i = 0; i < orders.size(); ++i)
      orders[i] = static_cast<int32_t>(i % 150) - 10; // ties and unset values among them
    std::shuffle(orders.begin(), orders.end(), random);
    for (size_t i = 0; i < orders.size(); ++i)
      children[i]->fFlexOrder = orders[i];
  }
  std::vector<TCustomControl*> Current() const {
    std::vector<TCustomControl*> now;
    for (int i = 0; i < interf.Count(); ++i)
      now.push_back(interf.Child(i));
    return now;
  }
  TStubWindow window;
  TStubInterf interf{window};
  std::vector<TStubWidget*> children;
  std::mt19937 random{7};
};

// The 200 orders are written in the timed loop (200 stores, next to nothing): pausing the timer
// would cost more than what is measured.
void ApplyFlexOrder(benchmark::State& state) {
  OrderFixture f;
  std::vector<std::vector<int32_t>> orders;
  for (int k = 0; k < 16; ++k) {
    f.Shuffle();
    std::vector<int32_t> order;
    for (TStubWidget* c : f.children)
      order.push_back(c->fFlexOrder);
    orders.push_back(std::move(order));
  }
  size_t k = 0;
  for (auto _ : state) {
    const std::vector<int32_t>& order = orders[k++ % orders.size()];
    for (size_t i = 0; i < order.size(); ++i)
      f.children[i]->fFlexOrder = order[i];
    f.interf.applyFlexOrder();
  }
  // The same result as the exchange sort of the original algorithm, on a new shuffle.
  f.Shuffle();
  const std::vector<TCustomControl*> expected = ExchangeSorted(f.Current());
  f.interf.applyFlexOrder();
  if (f.Current() != expected)
    state.SkipWithError("applyFlexOrder differs from the exchange sort");
}
BENCHMARK(ApplyFlexOrder)->Unit(benchmark::kMicrosecond);

void ExchangeSortOrder(benchmark::State& state) {
  OrderFixture f;
  for (auto _ : state) {
    state.PauseTiming();
    f.Shuffle();
    const std::vector<TCustomControl*> input = f.Current();
    const std::vector<TCustomControl*> expected = TContainer::SortedByOrder(input, &TCustomControl::fFlexOrder);
    state.ResumeTiming();
    const std::vector<TCustomControl*> sorted = ExchangeSorted(input);
    state.PauseTiming();
    if (sorted != expected)
      state.SkipWithError("the exchange sort differs from applyFlexOrder's order");
    state.ResumeTiming();
  }
}
BENCHMARK(ExchangeSortOrder)->Unit(benchmark::kMicrosecond);

void FocusNext(benchmark::State& state) {
  Window w;
  TCustomControl* at = w.widgets.front();
  for (auto _ : state) {
    at = TControl::nextFocusable(at, false, false);
    benchmark::DoNotOptimize(at);
  }
}
BENCHMARK(FocusNext)->Unit(benchmark::kMicrosecond);

} // namespace


