// The UI runtime's hot paths: a worker's synchronous call round trip through a running UI loop,
// and a burst of deferred calls drained by the loop.
#include "platform/ui/runtime.h"
#include "platform/win_sim.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <future>
#include <thread>

namespace {

using qev::platform::SimWindowSystem;
using qev::platform::ui::CallOutcome;
using qev::platform::ui::UiRuntime;

// Target: median under 10 µs (run with --benchmark_repetitions=9 for the median).
void SynchronousCallRoundTrip(benchmark::State& state) {
  SimWindowSystem windows; // its own real clock
  std::promise<UiRuntime*> ready;
  std::thread uiThread([&] {
    UiRuntime ui(windows);
    ready.set_value(&ui);
    ui.Run();
    ui.Stop();
  });
  UiRuntime* const ui = ready.get_future().get();
  std::int64_t served = 0;
  for (auto _ : state) {
    const auto result = ui->Synchronize([&] { ++served; });
    if (result.outcome != CallOutcome::Ran) {
      state.SkipWithError("the call did not run");
      break;
    }
  }
  ui->Synchronize([&] { ui->Quit(0); });
  uiThread.join();
  if (served != state.iterations()) {
    state.SkipWithError("calls lost");
  }
}
BENCHMARK(SynchronousCallRoundTrip)->UseRealTime();

// Target: 1,000,000 calls queued and run in under 200 ms.
void MillionDeferredCalls(benchmark::State& state) {
  SimWindowSystem windows;
  UiRuntime ui(windows);
  for (auto _ : state) {
    std::int64_t ran = 0;
    for (int i = 0; i < 1'000'000; ++i) {
      ui.Queue([&ran] { ++ran; });
    }
    ui.ProcessMessages();
    if (ran != 1'000'000) {
      state.SkipWithError("calls lost");
      break;
    }
  }
}
BENCHMARK(MillionDeferredCalls)->Unit(benchmark::kMillisecond);

} // namespace
