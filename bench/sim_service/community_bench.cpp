// The client's session against the test community service through Prosody: how fast pushes sent
// by the service's component reach the session's push handler on the UI thread (target: 10,000
// a second, none lost, in order), and how long a sign-in takes until the first reply, the main
// window's data, is on the UI thread (target: under 100 ms). Prosody comes from
// scripts/install-deps.sh; without it the benchmarks report an error.
#include "client/services/request.thread.h"
#include "platform/clock.h"
#include "sim/service/community/community.h"
#include "sim/service/community/prosody.h"
#include "tests/client/services/ui_queue_host.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <filesystem>

namespace {

constexpr const char* User = "79001234567";

struct BenchHost : qev::client::testing::UiQueueHost {
  std::atomic<int> pushes{0};
  std::atomic<bool> inOrder{true};
  std::atomic<int> firstReplies{0};
  std::chrono::steady_clock::time_point firstReplyAt;
  std::chrono::steady_clock::time_point connectAt;
  std::string FirstRequestPath() override { return "mwnd/main"; }
  // Said when the session starts connecting, after the wait it keeps before its first attempt.
  void AnnounceFriend(const std::u16string& text, int32_t) override {
    if (text == u"_app_connect") {
      connectAt = std::chrono::steady_clock::now();
    }
  }
  void FirstReply(const std::string&) override {
    firstReplyAt = std::chrono::steady_clock::now();
    ++firstReplies;
  }
  void Push(const std::string&, const std::string& payload) override {
    if (payload != std::to_string(pushes.load())) {
      inOrder = false;
    }
    ++pushes;
  }
};

qev::sim::CommunitySetup Table() {
  qev::sim::CommunitySetup setup;
  setup.Users = {qev::sim::ServiceUser{User, 1'000'000'001, 0, "Alice", 1, 1500, {}, {}, {}}};
  return setup;
}

std::unique_ptr<qev::client::TRequest> Client(qev::sim::CommunityService& service,
                                              BenchHost& host, qev::platform::Clock& clock) {
  qev::client::TRequestSetup setup =
      qev::sim::LoopbackSessionSetup(service.CaPem(), service.ClientPort());
  setup.Host = &host;
  setup.Clock = &clock;
  setup.KeyFolder = service.KeyFolder();
  auto session = std::make_unique<qev::client::TRequest>(std::move(setup));
  session->Start();
  return session;
}

void BM_PushesFromTheServiceReachTheHandler(benchmark::State& state) {
  constexpr int Pushes = 10000;
  qev::sim::CommunityService service(Table());
  if (!service.Error().empty()) {
    state.SkipWithError(service.Error().c_str());
    return;
  }
  std::vector<std::string> texts;
  for (int i = 0; i < Pushes; ++i) {
    texts.push_back(std::to_string(i));
  }
  qev::platform::RealClock clock;
  for (auto _ : state) {
    BenchHost host;
    std::unique_ptr<qev::client::TRequest> session = Client(service, host, clock);
    session->Login(User, 1'000'000'001, "");
    if (!host.PumpUntil([&] { return host.firstReplies > 0; })) {
      state.SkipWithError("no sign-in");
      return;
    }
    auto begin = std::chrono::steady_clock::now();
    service.Push(User, texts);
    host.PumpUntil([&] { return host.pushes >= Pushes; }, std::chrono::seconds(60));
    auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin);
    state.SetIterationTime(elapsed.count());
    session->Stop();
    if (host.pushes != Pushes || !host.inOrder) {
      state.SkipWithError("pushes lost or out of order");
      return;
    }
  }
  // Over the timed part of every iteration.
  state.counters["pushes_per_second"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * Pushes, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PushesFromTheServiceReachTheHandler)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// From the call to sign in until the first reply is on the UI thread: the session's wait before
// its first attempt, then connection, STARTTLS, SASL, bind, roster, presence and the "get" of
// the main window through the component (`connect_to_reply_ms`: the part after that wait).
void BM_SignInToTheMainData(benchmark::State& state) {
  qev::sim::CommunityService service(Table());
  if (!service.Error().empty()) {
    state.SkipWithError(service.Error().c_str());
    return;
  }
  qev::platform::RealClock clock;
  double afterConnect = 0;
  for (auto _ : state) {
    BenchHost host;
    std::unique_ptr<qev::client::TRequest> session = Client(service, host, clock);
    auto begin = std::chrono::steady_clock::now();
    session->Login(User, 1'000'000'001, "");
    if (!host.PumpUntil([&] { return host.firstReplies > 0; })) {
      state.SkipWithError("no sign-in");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(host.firstReplyAt - begin).count());
    afterConnect +=
        std::chrono::duration<double, std::milli>(host.firstReplyAt - host.connectAt).count();
    session->Stop();
  }
  state.counters["connect_to_reply_ms"] =
      benchmark::Counter(afterConnect, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SignInToTheMainData)
    ->UseManualTime()
    ->Iterations(20)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

} // namespace
