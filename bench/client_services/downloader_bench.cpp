// The download window against the loopback HTTPS server: the rate of a 256 MB download through
// the whole window (worker, TLS, file, progress reports), and how long a cancel takes to end
// the window while data flows and while the server stalls.
#include "client/services/downloader.h"
#include "platform/win_sim.h"
#include "tests/common/loopback_https.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>

namespace {

using namespace qev;
using Steady = std::chrono::steady_clock;

// Certificates, server and folder for the whole program.
struct TBench {
  TBench()
      : folder(std::filesystem::temp_directory_path() /
               ("qev_download_bench_" + std::to_string(std::random_device{}()))),
        certs((folder / "certs").string()), server(certs.CertFile, certs.KeyFile) {}
  ~TBench() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  std::filesystem::path folder;
  testing::TTestCertificates certs;
  testing::TLoopbackHttpsServer server;
};

TBench& Bench() {
  static TBench bench;
  return bench;
}

// Runs one window until it ended, the UI thread blocked in its wait as in a modal loop; once
// `ready` holds, `during` runs on the UI thread.
int RunWindow(const std::string& path, const std::function<bool(client::TDownloaderForm&)>& ready,
              const std::function<void(client::TDownloaderForm&)>& during,
              Steady::time_point* ended = nullptr) {
  platform::ScopedSimWindowSystem sim;
  platform::ui::UiRuntime ui(sim.System());
  std::atomic<int> freed{0};
  client::TDownloaderSetup setup;
  setup.Ui = &ui;
  setup.CaFile = Bench().certs.CaFile;
  setup.OnWorkerFreed = [&] { ++freed; };
  client::THSH record;
  record.url = Bench().server.Url(path);
  int result = 0;
  {
    client::TDownloaderForm form(setup, u"", (Bench().folder / "target.bin").string(), record);
    if (ready) {
      ui.WaitFor([&] { return ready(form) || form.ModalResult() != 0; });
      during(form);
    }
    ui.WaitFor([&] { return form.ModalResult() != 0; });
    if (ended != nullptr) {
      *ended = Steady::now();
    }
    result = form.ModalResult();
    while (freed == 0) {
      ui.ProcessMessages(); // the worker's end handler is a deferred call
    }
  }
  return result;
}

void BM_Download256MB(benchmark::State& state) {
  constexpr uint64_t Size = 256ull * 1024 * 1024;
  if (!Bench().certs.Made() || !Bench().server.Started()) {
    state.SkipWithError("no loopback server (is openssl installed?)");
    return;
  }
  testing::TScriptedReply reply;
  reply.GeneratedSize = Size;
  reply.ChunkSize = 256 * 1024;
  Bench().server.Reply("/big.bin", reply);
  for (auto _ : state) {
    if (RunWindow("/big.bin", {}, {}) != client::mrOk ||
        std::filesystem::file_size(Bench().folder / "target.bin") != Size) {
      state.SkipWithError("the download did not complete");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Size));
}
BENCHMARK(BM_Download256MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The same transfer without the window: what the HTTP layer alone reaches on this machine.
void BM_HttpGetIntoFile256MB(benchmark::State& state) {
  constexpr uint64_t Size = 256ull * 1024 * 1024;
  if (!Bench().certs.Made() || !Bench().server.Started()) {
    state.SkipWithError("no loopback server (is openssl installed?)");
    return;
  }
  testing::TScriptedReply reply;
  reply.GeneratedSize = Size;
  reply.ChunkSize = 256 * 1024;
  Bench().server.Reply("/big.bin", reply);
  platform::HttpOptions options;
  options.CaFile = Bench().certs.CaFile;
  options.Tls12Only = true;
  for (auto _ : state) {
    const auto result = platform::HttpGetIntoFile(Bench().server.Url("/big.bin"),
                                                  (Bench().folder / "plain.bin").string(), options);
    if (!result.Succeeded()) {
      state.SkipWithError("the download did not complete");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Size));
}
BENCHMARK(BM_HttpGetIntoFile256MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// From the cancel to the end of the window (mrCancel): arg 0 with data flowing, 1 stalled.
void BM_CancelLatency(benchmark::State& state) {
  if (!Bench().certs.Made() || !Bench().server.Started()) {
    state.SkipWithError("no loopback server (is openssl installed?)");
    return;
  }
  const bool stalled = state.range(0) == 1;
  testing::TScriptedReply reply;
  reply.GeneratedSize = stalled ? 1024 * 1024 : 1024ull * 1024 * 1024;
  if (stalled) {
    reply.StallAfter = 300000;
  }
  Bench().server.Reply("/cancel.bin", reply);
  double worst = 0;
  for (auto _ : state) {
    Steady::time_point cancelled{};
    Steady::time_point ended{};
    const int result = RunWindow(
        "/cancel.bin", [](client::TDownloaderForm& form) { return form.Progress.Position() > 0; },
        [&](client::TDownloaderForm& form) {
          cancelled = Steady::now();
          form.Cancel();
        },
        &ended);
    const double seconds = std::chrono::duration<double>(ended - cancelled).count();
    worst = std::max(worst, seconds);
    state.SetIterationTime(seconds);
    if (result != client::mrCancel) {
      state.SkipWithError("the window did not end with Cancel");
      return;
    }
  }
  state.counters["worst_ms"] = worst * 1000;
}
BENCHMARK(BM_CancelLatency)
    ->Arg(0)
    ->Arg(1)
    ->ArgNames({"stalled"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

} // namespace
