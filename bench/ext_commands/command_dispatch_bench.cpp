// The command system's hot paths over the simulated REAPER in virtual time: a key press through
// REAPER's command hook to a handler that does nothing (6 sections of 3,000 commands, 500 key
// chains), the toggle state REAPER asks for while it draws menus and toolbars, and a key chain's
// press logic against the number of chains. BX2 runs also with the extension's menu in REAPER's
// menu bar holding 200 entries, whose check states REAPER asks for as well. Heap allocations are
// counted by this program's own operator new; the dispatch reports them per press.
#include "bench/allocation_counter.h"
#include "extension/commands/reacommands.h"
#include "extension/commands/reacommands.press.h"
#include "extension/commands/reacommands.reaper.h"
#include "extension/commands/reacommands.sections.h"
#include "extension/commands/reamenus.h"
#include "extension/host/reaper_qev.h"
#include "extension/model/ureaper.h"
#include "platform/win_sim.h"
#include "sim/reaper/sim_actions.h"
#include "sim/reaper/sim_keys.h"
#include "sim/reaper/sim_reaper.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <new>

namespace {

using namespace qev;
using namespace qev::ext;
using namespace std::chrono_literals;

class TNoAlgorithms final : public TCompiledAlgorithms {
public:
  void ReportError(std::string_view, std::string_view) override {}
  bool OpenAlgorithmSource(KbdSectionInfo*, std::int32_t) override { return false; }
};

// The simulated REAPER with the command system started and `sections` sections of `commands`
// commands each published; the main section holds `chains` key chains of two of its commands.
class TCommandWorld {
public:
  TCommandWorld(int sectionCount, int commandCount, int chainCount) {
    sim::ResetActions();
    sim::ResetKeySections();
    fReaper = std::make_unique<sim::SimReaper>(sim::SimReaper::Options{});
    ImportReaperApi(fReaper->PluginInfo());
    MainHwnd = fReaper->MainWindow();
    TSectionCommon::Init();
    CommandState.OwnIdLow = 2147483647;
    CommandState.OwnIdHigh = 0;
    auto list = std::make_unique<TSectionList>();
    TSectionLists::SetCurrent(list.get());
    Main = TSection::CreateWithInfo("sectionMain", reaper_calls::SectionFromUniqueID(0), "");
    CommandState.QevEnabledCommand = Main->AddBuiltinCommand("qev_enabled", {}, -1);
    for (int s = 0; s < sectionCount; ++s) {
      TSection* section =
          s == 0 ? Main : TSection::Create("bench" + std::to_string(s), 0, "p" + std::to_string(s));
      for (int c = 0; c < commandCount; ++c) {
        TCommand* command = section->newCmd(
            "c" + std::to_string(c), "C", [](TCommand&, bool&) {}, "", c % 2);
        Ids.push_back(command->ID);
      }
    }
    for (int k = 0; k < chainCount; ++k) {
      Main->newKeychain("40001", {"_QEV_C" + std::to_string(k), "_QEV_C" + std::to_string(k + 1)});
    }
    TSectionLists::Publish(std::move(list), &fAlgorithms, true);
    TSectionLists::SetCurrent(const_cast<TSectionList*>(TSectionLists::Published()));
  }
  ~TCommandWorld() {
    TSectionLists::SetCurrent(nullptr);
    TSectionCommon::FreeSections();
    TSectionCommon::Finalize();
    fReaper.reset();
    sim::ResetKeySections();
    sim::ResetActions();
  }

  platform::ScopedSimWindowSystem Sim;
  TSection* Main = nullptr;
  std::vector<std::int32_t> Ids;

private:
  std::unique_ptr<sim::SimReaper> fReaper;
  TNoAlgorithms fAlgorithms;
};

// BX1: one press a second of virtual time, so that every press starts afresh.
void BM_DispatchPress(benchmark::State& state) {
  TCommandWorld world(6, 3000, 500);
  const std::int32_t plain = world.Ids[2900]; // in no key chain
  KbdSectionInfo* info = world.Main->info();
  std::int64_t handled = 0;
  // The first press may size what later presses reuse.
  HookCommand2(info, plain, -1, -1, -1, MainHwnd);
  const std::size_t before = bench::AllocationCount();
  for (auto _ : state) {
    world.Sim.Clock().Advance(1s);
    handled += HookCommand2(info, plain, -1, -1, -1, MainHwnd) ? 1 : 0;
  }
  const double presses = static_cast<double>(state.iterations());
  state.counters["allocations_per_press"] =
      static_cast<double>(bench::AllocationCount() - before) / presses;
  state.counters["handled"] = static_cast<double>(handled) / presses;
}
BENCHMARK(BM_DispatchPress)->Iterations(100000)->Unit(benchmark::kMicrosecond);

// BX2: the toggle state of every own command in turn.
void BM_ToggleAction(benchmark::State& state) {
  TCommandWorld world(1, static_cast<int>(state.range(0)), 0);
  std::size_t next = 0;
  std::int64_t on = 0;
  ToggleAction(world.Ids[0]); // builds the index once
  for (auto _ : state) {
    on += ToggleAction(world.Ids[next]);
    next = next + 1 == world.Ids.size() ? 0 : next + 1;
  }
  state.counters["on_share"] = static_cast<double>(on) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ToggleAction)->Arg(500)->Arg(5000)->Iterations(1000000)->Unit(benchmark::kNanosecond);

// BX2 with the menu: 10 sub-menus of 20 entries, every other one checked; the toggle states of
// own commands and menu entries asked for in turn.
void BM_ToggleActionWithMenu(benchmark::State& state) {
  TCommandWorld world(1, static_cast<int>(state.range(0)), 0);
  ConnectMainMenu();
  reaper::CreateMainMenu();
  auto* menu = dynamic_cast<TReaMainMenu*>(reaper::mainMenu());
  std::vector<std::int32_t> asked;
  std::int64_t expectedOn = 0;
  for (int s = 0; s < 10; ++s) {
    TReaSubMenu* sub = menu->addSubMenu("s" + std::to_string(s));
    for (int e = 0; e < 20; ++e) {
      TReaCommandMenu* entry = sub->addCommandMenu("e" + std::to_string(s * 20 + e), nullptr);
      entry->SetChecked(e % 2 == 0);
      asked.push_back(entry->CommandId());
      asked.push_back(world.Ids[static_cast<std::size_t>(s * 20 + e) % world.Ids.size()]);
    }
  }
  for (const std::int32_t id : asked) {
    expectedOn += ToggleAction(id); // builds the lookups once
  }
  std::size_t next = 0;
  std::int64_t on = 0;
  for (auto _ : state) {
    on += ToggleAction(asked[next]);
    next = next + 1 == asked.size() ? 0 : next + 1;
  }
  // Whole rounds answer what the first round did.
  const auto rounds = static_cast<std::int64_t>(state.iterations() / asked.size());
  state.counters["on_share"] = static_cast<double>(on) / static_cast<double>(state.iterations());
  state.counters["answers_as_first_round"] =
      state.iterations() % asked.size() != 0 || on == rounds * expectedOn ? 1 : 0;
  reaper::FreeMainMenu();
  DisconnectMainMenu();
}
BENCHMARK(BM_ToggleActionWithMenu)
    ->Arg(500)
    ->Arg(5000)
    ->Iterations(1000000)
    ->Unit(benchmark::kNanosecond);

// BX3: the two presses of a key chain (the first starts it, the second completes it), against
// the number of chains the section holds.
void BM_KeychainPress(benchmark::State& state) {
  const int chains = static_cast<int>(state.range(0));
  TCommandWorld world(1, chains + 2, chains);
  std::size_t k = 0;
  std::int64_t completed = 0;
  for (auto _ : state) {
    world.Sim.Clock().Advance(1s);
    world.Main->HandleKeychain(world.Ids[k], false);
    world.Sim.Clock().Advance(50ms);
    world.Main->HandleKeychain(world.Ids[k + 1], false);
    completed += TPressTimers::Keychain().Enabled() ? 1 : 0;
    k = (k + 7) % static_cast<std::size_t>(chains);
  }
  state.counters["presses"] = benchmark::Counter(2.0 * static_cast<double>(state.iterations()));
  state.counters["completed_share"] =
      static_cast<double>(completed) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_KeychainPress)->Arg(200)->Arg(2000)->Iterations(50000)->Unit(benchmark::kMicrosecond);

} // namespace
