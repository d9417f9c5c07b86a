// BX6: a command's handler that is a script routine, called through the command adapter as the
// dispatcher calls it, where the routine speaks a text on a muted output. The target is under
// 500 ns a call; the run makes 1,000,000 calls.
#include "extension/commands/reacommands.adapters.h"
#include "extension/commands/reacommands.bindings.h"
#include "extension/commands/reacommands.h"
#include "extension/commands/reacommands.reaper.h"
#include "extension/commands/reacommands.sections.h"
#include "extension/host/funcs.timing.h"
#include "extension/host/screenreader.h"
#include "platform/win_sim.h"
#include "sim/reaper/sim_actions.h"
#include "sim/reaper/sim_keys.h"
#include "sim/reaper/sim_reaper.h"

#include <benchmark/benchmark.h>
#include <memory>

namespace {

using namespace qev;
using namespace qev::ext;

// Builds a simulated REAPER with one command section, compiles a one-line routine and times calls
// to the handler made from it. The simulated tables are reset and the API bound before the section
// is created; teardown starts once the inner scope has destroyed the engine. Each call must report
// back through its bool argument, or the run is marked as failed.
void BM_ScriptCommandHandler(benchmark::State& state) {
  platform::ScopedSimWindowSystem sim;
  sim::ResetActions();
  sim::ResetKeySections();
  auto reaper = std::make_unique<sim::SimReaper>(sim::SimReaper::Options{});
  ImportReaperApi(reaper->PluginInfo());
  RememberUiThread();
  SetScreenreaderMuted(true);
  TSectionCommon::Init();
  auto list = std::make_unique<TSectionList>();
  TSectionLists::SetCurrent(list.get());
  TSection* main =
      TSection::CreateWithInfo("sectionMain", reaper_calls::SectionFromUniqueID(0), "");
  {
    // Declared before the engine so that it is destroyed after it: the bindings registered there
    // are given this object.
    TFrameHost host;
    script::Engine engine;
    RegisterFrameBindings(engine, host);
    if (!engine.Compile("void run(TCommand sender, bool &done) { say.text(\"spoken\"); done = "
                        "true; }\n{ }\n")) {
      state.SkipWithError(engine.ErrorMessage().c_str());
      return;
    }
    TCommandExecuteEvent handler = CommandExecuteAdapter(engine, "run");
    TCommand* command = main->newCmd("bench", "Bench", handler, "", -1);
    std::int64_t done = 0;
    for (auto _ : state) {
      // Cleared on each pass, so a true from an earlier call can't count for this one; 1,000,000
      // passes must end with done at 1,000,000.
      bool ran = false;
      handler(*command, ran);
      done += ran ? 1 : 0;
    }
    if (done != static_cast<std::int64_t>(state.iterations())) {
      state.SkipWithError("the routine did not run each time");
    }
  }
  TSectionLists::SetCurrent(list.get());
  TSectionCommon::FreeSections();
  // The list is freed when the function ends, so the current pointer is dropped first.
  TSectionLists::SetCurrent(nullptr);
  TSectionCommon::Finalize();
  SetScreenreaderMuted(false);
  reaper.reset();
  sim::ResetKeySections();
  sim::ResetActions();
}
BENCHMARK(BM_ScriptCommandHandler)->Iterations(1000000)->Unit(benchmark::kNanosecond);

} // namespace

BENCHMARK_MAIN();
