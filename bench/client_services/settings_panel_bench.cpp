// A room's settings panel at a large game's scale: 100 parameters of the four shown kinds in
// four sections, built into the room interface with its "hide", "done", "close" and "rules", and
// laid out. Target: under 20 ms.
#include "client/services/config_manager.h"
#include "tests/client/services/settings_controls/room_interf_stub.h"

#include <benchmark/benchmark.h>
#include <string>

namespace {

using namespace qev::client;
using namespace qev::client::testing;

constexpr int Parameters = 100;

// Fills the store with three entries in "i__" and then the parameters the panel is to show, each
// kind added through its own case below.
void Register(TConfigManager& store) {
  TConfigSection& info = store.get(u"i__");
  info.addGlobalParam(u"done", cpBool, false);
  info.addGlobalParam(u"id", cpInt, int32_t{1});
  info.addGlobalParam(u"mode", cpInt, int32_t{1});
  for (int i = 0; i < Parameters; ++i) {
    // The section letter and the kind both follow i % 4, so each section holds 25 parameters of a
    // single kind: "sectiona" the booleans, "sectiond" the integers.
    TConfigSection& s = store.get(u"section" + std::u16string(1, char16_t(u'a' + i % 4)));
    // Two base-26 letters keep the names distinct: i = 27 gives "pbb".
    const std::u16string name = u"p" + std::u16string(1, char16_t(u'a' + i / 26)) +
                                std::u16string(1, char16_t(u'a' + i % 26));
    switch (i % 4) {
    case 0:
      // Only multiples of 4 come here, so the defaults alternate: true for 0, false for 4, true
      // for 8.
      s.addGlobalParam(name, cpBool, i % 8 == 0, true);
      break;
    case 1:
      s.addGlobalParam(name, cpFloat, 0.5, true);
      break;
    case 2:
      s.addGlobalParam(name, cpEnum, int32_t{1}, true)
          .addEnums({Variant(u"easy"), Variant(u"normal"), Variant(u"hard")});
      break;
    default:
      s.addGlobalParam(name, cpInt, int32_t{i}, true);
      break;
    }
  }
}

void RoomPanel100ParametersBuiltAndLaidOut(benchmark::State& state) {
  TStubWindow window;
  TStubRoomInterf interf(window);
  TStubShell shell;
  shell.App.get(u"init").addLocalParam(u"offline", cpBool, false);
  TStubRoomStore store(&interf);
  // Registered once, outside the loop, so its cost stays out of the figure.
  Register(store);
  int controls = 0;
  for (auto _ : state) {
    // Emptying the previous pass's panel and menu is not timed.
    state.PauseTiming();
    interf.Clear();
    interf.ClearMenu();
    state.ResumeTiming();
    TObject* first = store.Visualization(
        interf, false, [] {}, [] {});
    interf.Realign();
    benchmark::DoNotOptimize(first);
    state.PauseTiming();
    controls = dynamic_cast<TContainer*>(interf.find(u"room_panel"))->Count();
    state.ResumeTiming();
  }
  // Shows the count from the last pass.
  state.counters["panel children"] = controls;
}
BENCHMARK(RoomPanel100ParametersBuiltAndLaidOut)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
