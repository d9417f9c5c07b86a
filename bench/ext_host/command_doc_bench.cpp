// Writing the keymap documentation: a large documentation text whose command and link markers
// are expanded into HTML blocks. The time must grow with the text and the markers, not with
// their product; the sizes run from half to twice the largest real text (1 MB, 2,000 markers),
// which should take well under 20 ms.
#include "extension/host/funcs.shortcuts.h"
#include "extension/host/reapersdk.h"
#include "platform/win_sim.h"
#include "sim/reaper/sim_actions.h"
#include "sim/reaper/sim_reaper.h"

#include <benchmark/benchmark.h>
#include <string>

namespace {

using namespace qev;
using namespace qev::ext;

struct TBenchCommand final : TCommandView {
  std::int32_t Id = 0;
  std::int32_t id() const override { return Id; }
  std::string shortCut() const override { return {}; }
  std::vector<std::int32_t> variants() const override { return {}; }
  bool isToggled() const override { return false; }
  bool Toggle() const override { return false; }
  std::string ShortDesc() const override { return {}; }
  std::string ToggleDesc() const override { return {}; }
};

struct TBenchSection final : TSectionView {
  std::vector<TBenchCommand> List;
  std::string prefix() const override { return {}; }
  KbdSectionInfo* keySection() const override { return nullptr; }
  int Count() const override { return static_cast<int>(List.size()); }
  const TCommandView& Commands(int index) const override {
    return List[static_cast<std::size_t>(index)];
  }
  int countKeyChains() const override { return 0; }
  TKeyChainView KeyChains(int) const override { return {}; }
};

struct TBenchSet final : TSectionSetView {
  const TSectionView* Main = nullptr;
  const TSectionView* FindByReference(std::string_view name) const override {
    return name == "main" ? Main : nullptr;
  }
};

// `bytes` of documentation with `markers` markers spread evenly: three in four name commands
// (one of them no command at all), the rest link to help pages.
std::string Documentation(std::size_t bytes, int markers, int commands) {
  const std::size_t gap = bytes / static_cast<std::size_t>(markers);
  const std::string filler = "Press the key to move to the next track in the project. ";
  std::string text;
  text.reserve(bytes + 64);
  for (int i = 0; i < markers; ++i) {
    while (text.size() < gap * static_cast<std::size_t>(i + 1)) {
      text += filler;
    }
    if (i % 4 == 3) {
      text += "{$l=page" + std::to_string(i) + "|Help page " + std::to_string(i) + "}";
    } else if (i % 8 == 5) {
      text += "{$a=_QEV_MISSING}";
    } else {
      text += "{$a=_QEV_COMMAND_" + std::to_string(i % commands) + "}";
    }
  }
  return text;
}

void ExpandDocumentation(benchmark::State& state) {
  const auto bytes = static_cast<std::size_t>(state.range(0)) * 1024;
  const int markers = static_cast<int>(state.range(1));
  constexpr int Commands = 200;
  platform::ScopedSimWindowSystem windows;
  sim::SimReaper reaper({"/opt/reaper", "/res", {}});
  sim::ResetActions();
  if (!ImportReaperApi(reaper.PluginInfo())) {
    state.SkipWithError("the simulated REAPER could not be bound");
    return;
  }
  TBenchSection main;
  for (int i = 0; i < Commands; ++i) {
    TBenchCommand command;
    command.Id = sim::RegisterNamedCommand("QEV_COMMAND_" + std::to_string(i));
    sim::SetActionText(sim::MainSectionId, command.Id, "Command <" + std::to_string(i) + ">");
    sim::AddActionShortcut(sim::MainSectionId, command.Id, "Ctrl+" + std::to_string(i));
    if (i % 2 == 0) {
      sim::AddActionShortcut(sim::MainSectionId, command.Id, "Alt+Shift+" + std::to_string(i));
    }
    main.List.push_back(command);
  }
  TBenchSet set;
  set.Main = &main;
  const std::string text = Documentation(bytes, markers, Commands);
  std::size_t written = 0;
  for (auto _ : state) {
    const std::string html = CommandDocHtml(text, "advanced", &set);
    written = html.size();
    benchmark::DoNotOptimize(written);
  }
  if (written <= text.size()) {
    state.SkipWithError("the markers were not expanded");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["markers"] = markers;
  sim::ResetActions();
}

BENCHMARK(ExpandDocumentation)
    ->Args({512, 1000})
    ->Args({1024, 2000})
    ->Args({2048, 4000})
    ->Args({1024, 8000})
    ->Unit(benchmark::kMillisecond);

} // namespace
