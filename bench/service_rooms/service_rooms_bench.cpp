// Rooms served by the test community service: a step ("synch") through Prosody and the service
// back to its sender and on to another participant, the pushes of a busy room of 50 reaching
// every participant's session (none lost, in order), entering a chat room where 50 are present
// with and without the package in the reply, and the service's own work per step in a room of 50
// (in process, no XMPP). The participants are the client's own sessions (`TRequest`) on one UI
// thread, the benchmark's, as a shell would run them; there is no room window. Prosody comes from
// scripts/install-deps.sh; without it the networked benchmarks report an error.
#include "client/services/request.thread.h"
#include "client/services/userinfo.h"
#include "client/services/userres.h"
#include "common/utf.h"
#include "platform/clock.h"
#include "sim/service/community/community.h"
#include "sim/service/community/packages.h"
#include "sim/service/community/prosody.h"
#include "sim/service/rooms/service_rooms.h"
#include "tests/client/services/ui_queue_host.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using qev::client::TRequest;

constexpr const char* RoomPath = "rcha/bench";
constexpr const char* RoomName = "rcha_bench";
constexpr int Crowd = 50;

// The benchmark's thread as the UI thread of every session: their synchronous calls queue here
// and run when it pumps.
using SharedUi = qev::client::testing::UiQueueHost;

// The numbers of the steps of each sender in a push line: every "{u__<id>,[...{seq,<n>}...]}".
std::vector<std::pair<uint32_t, int>> StepsIn(const std::string& line) {
  std::vector<std::pair<uint32_t, int>> steps;
  for (size_t at = line.find("{u__"); at != std::string::npos;) {
    const size_t next = line.find("{u__", at + 4);
    const size_t seq = line.find("{seq,", at);
    if (seq != std::string::npos && seq < next) {
      steps.emplace_back(static_cast<uint32_t>(std::stoul(line.substr(at + 4))),
                         std::stoi(line.substr(seq + 5)));
    }
    at = next;
  }
  return steps;
}

// A participant: its session and what it heard. Everything but the session's own thread runs on
// the UI thread.
struct Participant : qev::client::TSessionHost {
  Participant(SharedUi& ui, std::string number, uint32_t id)
      : ui(ui), number(std::move(number)), id(id) {}
  void Synchronize(const std::function<void()>& call) override { ui.Synchronize(call); }
  void ProcessPending() override { ui.ProcessPending(); }
  std::string FirstRequestPath() override { return "mwnd/main"; }

  // A push may carry several lines, which the shell hands on one by one: each counts. The service
  // joins the lines it has for one session into one stanza, so a push is also one stanza.
  void Push(const std::string&, const std::string& payload) override {
    lastPushAt = Clock::now();
    const int stepsBefore = stepsHeard;
    for (size_t from = 0; from < payload.size();) {
      const size_t end = std::min(payload.find_first_of("\r\n", from), payload.size());
      if (end > from) {
        Line(payload.substr(from, end - from));
      }
      from = end + 1;
    }
    if (stepsHeard > stepsBefore) {
      ++stepStanzas;
    }
  }
  void Line(const std::string& line) {
    ++pushes;
    if (!line.starts_with("synch=")) {
      ++otherPushes;
      return;
    }
    for (const auto& [sender, seq] : StepsIn(line)) {
      int& last = lastSeq[sender];
      if (seq <= last) {
        ++outOfOrder;
      }
      last = seq;
      ++steps[sender];
      ++stepsHeard;
      lastStepAt = lastPushAt;
    }
  }
  void Forget() {
    pushes = otherPushes = outOfOrder = stepsHeard = stepStanzas = 0;
    steps.clear();
    lastSeq.clear();
  }

  SharedUi& ui;
  std::string number;
  uint32_t id;
  std::unique_ptr<TRequest> session;
  int pushes = 0;      // lines
  int otherPushes = 0; // "ruc", "rud", ...
  int outOfOrder = 0;
  int stepsHeard = 0;
  int stepStanzas = 0;             // stanzas that carried at least one step
  std::map<uint32_t, int> steps;   // by sender: steps heard
  std::map<uint32_t, int> lastSeq; // by sender: the last step's number
  Clock::time_point lastPushAt;
  Clock::time_point lastStepAt;
};

std::filesystem::path BenchPackages() {
  return QEV_BENCH_ROOM_PACKAGES;
}

std::string Number(int index) {
  return "790100" + std::to_string(10000 + index);
}
uint32_t UserId(int index) {
  return 8000 + static_cast<uint32_t>(index);
}

// A step of a participant as its chat room window sends a change of the user's own part (its chat
// switch): the change, "nosynchd" and its c__.id (which the rooms never let a client lower).
std::vector<std::string> StepParams(const std::string& room, uint32_t user, int seq) {
  return {room,
          "{" + std::string(RoomName) + ",[{u__" + std::to_string(user) + ",[{seq," +
              std::to_string(seq) + "}]}]}.",
          "nosynchd", "0"};
}

// The service with `users` signed-in participants, none yet in a room.
class World {
public:
  explicit World(int users) : fService(Table(users)) {
    if (!fService.Error().empty()) {
      fError = fService.Error();
      return;
    }
    for (int i = 0; i < users; ++i) {
      auto peer = std::make_unique<Participant>(fUi, Number(i), UserId(i));
      qev::client::TRequestSetup setup =
          qev::sim::LoopbackSessionSetup(fService.CaPem(), fService.ClientPort());
      setup.Host = peer.get();
      setup.Clock = &fClock;
      setup.KeyFolder = fFolder / peer->number / "keys";
      setup.DataFolder = fFolder / peer->number / "data";
      peer->session = std::make_unique<TRequest>(std::move(setup));
      peer->session->Start();
      peer->session->Login(peer->number, Key(i), "");
      fPeers.push_back(std::move(peer));
    }
    if (!fUi.PumpUntil(
            [&] {
              return std::all_of(fPeers.begin(), fPeers.end(),
                                 [](const auto& peer) { return peer->session->SessionReady(); });
            },
            std::chrono::seconds(60))) {
      fError = "the sessions did not sign in";
    }
  }
  ~World() {
    for (auto& peer : fPeers) {
      peer->session->Stop();
    }
    std::error_code ignored;
    std::filesystem::remove_all(fFolder, ignored);
  }
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  const std::string& Error() const { return fError; }
  qev::sim::CommunityService& Service() { return fService; }
  SharedUi& Ui() { return fUi; }
  Participant& Peer(int index) { return *fPeers[static_cast<size_t>(index)]; }

  // Sends a request as a room window does; `replied` gets the final reply on the UI thread.
  void Send(Participant& peer, const std::string& name, const std::vector<std::string>& params,
            std::function<void(const std::string&)> replied, const std::string& validator = "") {
    peer.session->SendRequest(
        nullptr, 1,
        [replied = std::move(replied)](qev::client::TRequestStatus status, const std::string&,
                                       const std::string& reply) {
          if (status != qev::client::rsWait) {
            replied(status == qev::client::rsSuccess ? reply : "failed " + reply);
          }
        },
        RoomPath, name, validator, params, nullptr);
  }
  // A request and its final reply; "no reply" when none came in time.
  std::string Ask(Participant& peer, const std::string& name,
                  const std::vector<std::string>& params, const std::string& validator = "") {
    std::optional<std::string> answer;
    Send(
        peer, name, params, [&](const std::string& reply) { answer = reply; }, validator);
    fUi.PumpUntil([&] { return answer.has_value(); });
    return answer.value_or("no reply");
  }

  // Participants `first`..`last` enter a new room, the first as its manager, and each takes a
  // first step so that the others count it as present; the room's id, or empty on failure.
  std::string Gather(int first, int last) {
    std::string reply = Ask(Peer(first), "get", {"hello", "new"});
    if (!reply.starts_with("[INTERF_BEGIN]") && !reply.starts_with("{")) {
      fError = "the room did not open: " + reply.substr(0, 200);
      return {};
    }
    const std::string room = std::to_string(fService.Rooms().back().Id);
    for (int i = first + 1; i <= last; ++i) {
      reply = Ask(Peer(i), "get", {"hello", "open", room}, fService.Packages()[RoomPath].Digest);
      if (!reply.starts_with("{")) {
        fError = "could not enter: " + reply.substr(0, 200);
        return {};
      }
    }
    for (int i = first; i <= last; ++i) {
      reply = Ask(Peer(i), "synch", StepParams(room, Peer(i).id, 0));
      if (!reply.starts_with("ok")) {
        fError = "first step refused: " + reply.substr(0, 200);
        return {};
      }
    }
    Settle(first, last);
    return room;
  }
  // Waits until every push sent so far reached participants `first`..`last` (a request of each
  // is answered after everything sent to it before), shows each to `check`, then forgets what
  // they heard.
  void Settle(int first, int last, const std::function<void(const Participant&)>& check = nullptr) {
    for (int i = first; i <= last; ++i) {
      Ask(Peer(i), "info", {"0"});
      if (check) {
        check(Peer(i));
      }
      Peer(i).Forget();
    }
  }

private:
  static uint32_t Key(int index) { return 1'000'000'100 + static_cast<uint32_t>(index); }
  static qev::sim::CommunitySetup Table(int users) {
    qev::sim::CommunitySetup setup;
    for (int i = 0; i < users; ++i) {
      setup.Users.push_back(qev::sim::ServiceUser{
          Number(i), Key(i), UserId(i), "User" + std::to_string(i), 1, 1500, {}, {}, {}});
    }
    setup.RoomPackages = BenchPackages();
    return setup;
  }

  qev::sim::CommunityService fService;
  std::string fError;
  std::filesystem::path fFolder =
      std::filesystem::temp_directory_path() / ("qev_bench_rooms_" + std::to_string(::getpid()));
  qev::platform::RealClock fClock;
  SharedUi fUi;
  std::vector<std::unique_ptr<Participant>> fPeers;
};

double Milliseconds(Clock::duration span) {
  return std::chrono::duration<double, std::milli>(span).count();
}
double Median(std::vector<double> values) {
  if (values.empty()) {
    return 0;
  }
  std::nth_element(values.begin(), values.begin() + static_cast<long>(values.size() / 2),
                   values.end());
  return values[values.size() / 2];
}

// The replies to a benchmark's requests. Shared with the callbacks, which may still come after a
// benchmark gave up on them.
struct Outcome {
  int count = 0;
  int refused = 0;
  std::optional<std::string> last;
  Clock::time_point at;
};
std::function<void(const std::string&)> Into(const std::shared_ptr<Outcome>& outcome) {
  return [outcome](const std::string& reply) {
    outcome->at = Clock::now();
    outcome->last = reply;
    ++outcome->count;
    outcome->refused += reply.starts_with("ok") ? 0 : 1;
  };
}

// One participant steps in a room of two: the time until its reply is on its UI thread (the
// benchmark's time), and until the other's session hands the push to its UI thread
// (`push_median_ms`), which is where the shell gives it to the room window.
void BM_StepRoundTrip(benchmark::State& state) {
  World world(2);
  const std::string room = world.Error().empty() ? world.Gather(0, 1) : "";
  if (!world.Error().empty()) {
    state.SkipWithError(world.Error().c_str());
    return;
  }
  Participant& sender = world.Peer(0);
  Participant& other = world.Peer(1);
  std::vector<double> replies;
  std::vector<double> pushes;
  int seq = 0;
  for (auto _ : state) {
    ++seq;
    auto outcome = std::make_shared<Outcome>();
    const auto begin = Clock::now();
    world.Send(sender, "synch", StepParams(room, sender.id, seq), Into(outcome));
    const bool arrived =
        world.Ui().PumpUntil([&] { return outcome->count > 0 && other.lastSeq[sender.id] == seq; });
    if (!arrived || outcome->refused != 0 || other.outOfOrder != 0) {
      state.SkipWithError(("step lost or refused: " + outcome->last.value_or("no reply")).c_str());
      return;
    }
    const Clock::time_point repliedAt = outcome->at;
    replies.push_back(Milliseconds(repliedAt - begin));
    pushes.push_back(Milliseconds(other.lastStepAt - begin));
    state.SetIterationTime(std::chrono::duration<double>(repliedAt - begin).count());
  }
  state.counters["reply_median_ms"] = Median(replies);
  state.counters["push_median_ms"] = Median(pushes);
  state.counters["steps_heard"] = other.steps[sender.id];
}
BENCHMARK(BM_StepRoundTrip)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

// Every one of 50 participants sends its steps at once; each step reaches the 49 others. Timed
// from the first request until every participant heard every step of every other; each must
// hear each sender's steps once and in order.
void BM_PushesToAFullRoom(benchmark::State& state) {
  constexpr int StepsEach = 4;
  World world(Crowd);
  const std::string room = world.Error().empty() ? world.Gather(0, Crowd - 1) : "";
  if (!world.Error().empty()) {
    state.SkipWithError(world.Error().c_str());
    return;
  }
  constexpr int Expected = Crowd * StepsEach * (Crowd - 1);
  int seq = 0;
  int64_t heard = 0;
  int64_t stanzas = 0;
  int64_t lost = 0;
  int64_t swapped = 0;
  int64_t refused = 0;
  for (auto _ : state) {
    auto outcome = std::make_shared<Outcome>();
    const auto begin = Clock::now();
    for (int step = 1; step <= StepsEach; ++step) {
      for (int i = 0; i < Crowd; ++i) {
        Participant& peer = world.Peer(i);
        world.Send(peer, "synch", StepParams(room, peer.id, seq + step), Into(outcome));
      }
    }
    const int last = seq + StepsEach;
    auto heardSoFar = [&] {
      int sum = 0;
      for (int i = 0; i < Crowd; ++i) {
        sum += world.Peer(i).stepsHeard;
      }
      return sum;
    };
    const bool complete = world.Ui().PumpUntil(
        [&] { return outcome->count == Crowd * StepsEach && heardSoFar() >= Expected; },
        std::chrono::seconds(60));
    Clock::time_point end = begin;
    bool everyLast = true; // every participant heard every other's last step
    for (int i = 0; i < Crowd; ++i) {
      Participant& peer = world.Peer(i);
      end = std::max(end, peer.lastStepAt);
      swapped += peer.outOfOrder;
      for (int j = 0; j < Crowd; ++j) {
        everyLast = everyLast && (i == j || peer.lastSeq[world.Peer(j).id] == last);
      }
    }
    const int iterationHeard = heardSoFar();
    heard += iterationHeard;
    for (int i = 0; i < Crowd; ++i) {
      stanzas += world.Peer(i).stepStanzas;
    }
    refused += outcome->refused;
    lost += Expected - iterationHeard;
    state.SetIterationTime(std::chrono::duration<double>(end - begin).count());
    if (!complete || !everyLast || iterationHeard != Expected || swapped != 0 || refused != 0) {
      state.SkipWithError("steps lost, refused or out of order");
      break;
    }
    seq = last;
    world.Settle(0, Crowd - 1);
  }
  state.counters["pushes_per_second"] =
      benchmark::Counter(static_cast<double>(heard), benchmark::Counter::kIsRate);
  state.counters["pushes_heard"] = static_cast<double>(heard);
  state.counters["stanzas_per_second"] =
      benchmark::Counter(static_cast<double>(stanzas), benchmark::Counter::kIsRate);
  state.counters["stanzas_heard"] = static_cast<double>(stanzas);
  state.counters["lost"] = static_cast<double>(lost);
  state.counters["out_of_order"] = static_cast<double>(swapped);
  state.counters["refused"] = static_cast<double>(refused);
}
BENCHMARK(BM_PushesToAFullRoom)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

// The 51st user enters a chat room where 50 are present, from its request until the reply is on
// its UI thread, then leaves (untimed). With the package's digest as validator (`cached` 1) the
// reply is the room's lines; without, the package comes first. The 50 are told of each entry.
void BM_EnterAFullChatRoom(benchmark::State& state) {
  const bool cached = state.range(0) != 0;
  World world(Crowd + 1);
  const std::string room = world.Error().empty() ? world.Gather(0, Crowd - 1) : "";
  if (!world.Error().empty()) {
    state.SkipWithError(world.Error().c_str());
    return;
  }
  Participant& guest = world.Peer(Crowd);
  const std::string validator = cached ? world.Service().Packages()[RoomPath].Digest : "";
  size_t replyBytes = 0;
  int entries = 0;
  for (auto _ : state) {
    auto outcome = std::make_shared<Outcome>();
    const auto begin = Clock::now();
    world.Send(guest, "get", {"hello", "open", room}, Into(outcome), validator);
    world.Ui().PumpUntil([&] { return outcome->count > 0; });
    const std::string reply = outcome->last.value_or("no reply");
    const bool package = reply.starts_with("[INTERF_BEGIN]");
    // The reply lists each of the 50 present with its record, a line each (the session ends
    // lines with CR LF).
    bool everyone = true;
    for (int i = 0; i < Crowd; ++i) {
      everyone = everyone &&
                 reply.find("\n" + std::to_string(world.Peer(i).id) + "#") != std::string::npos;
    }
    if (package == cached || !everyone) {
      state.SkipWithError(("unexpected entry reply: " + reply.substr(0, 200)).c_str());
      return;
    }
    replyBytes = reply.size();
    state.SetIterationTime(std::chrono::duration<double>(outcome->at - begin).count());
    const std::string left = world.Ask(guest, "out", {room, "user"});
    if (!left.starts_with("ok")) {
      state.SkipWithError(("could not leave: " + left).c_str());
      return;
    }
    ++entries;
  }
  // Each of the 50 heard of every entry and departure ("ruc", "rud") and of nothing else.
  bool heardRight = true;
  world.Settle(0, Crowd - 1, [&](const Participant& peer) {
    if (heardRight && (peer.otherPushes != 2 * entries || peer.pushes != peer.otherPushes)) {
      heardRight = false;
      state.SkipWithError(
          ("user " + std::to_string(peer.id) + " heard " + std::to_string(peer.pushes) + " pushes")
              .c_str());
    }
  });
  state.counters["reply_bytes"] = static_cast<double>(replyBytes);
}
BENCHMARK(BM_EnterAFullChatRoom)
    ->ArgName("cached")
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond);

// The record the service's table gives user `id`.
std::string Record(uint32_t id) {
  qev::client::TUser user(false);
  user.SetID(id);
  user.SetName(u"user" + qev::common::Utf8ToUtf16(std::to_string(id)));
  for (auto counter :
       {qev::client::rcDailyGames, qev::client::rcMonthlyGames, qev::client::rcMonthlyCaps}) {
    user.Resources().SetCounter(counter, qev::client::UnlimitedCount);
  }
  return qev::common::Utf16ToUtf8(user.Serialize());
}

// The hosted room's own handling of one step in a room of 50, in process: the request mapped,
// the step checked and applied by the room's control, and its push addressed to the 49 others.
void BM_ServiceWorkPerStep(benchmark::State& state) {
  std::map<std::string, qev::sim::ServicePackage> packages;
  std::string error;
  if (!qev::sim::LoadDevelopmentPackages(BenchPackages(), packages, error) ||
      !packages.contains(RoomPath)) {
    state.SkipWithError(("no room package: " + error).c_str());
    return;
  }
  const qev::sim::ServicePackage& package = packages.at(RoomPath);
  qev::sim::ServiceRooms rooms(
      [&](const std::string& path) -> std::optional<qev::sim::RoomPackage> {
        if (path != RoomPath) {
          return std::nullopt;
        }
        return qev::sim::RoomPackage{package.Files, "", package.Title, package.Description};
      });
  std::vector<qev::sim::RoomCaller> callers;
  for (int i = 0; i < Crowd; ++i) {
    callers.push_back({UserId(i), Record(UserId(i)), "en", false});
  }
  if (!rooms.Request(callers[0], RoomPath, "get", {"hello", "new", "0"}).Reply.starts_with("{")) {
    state.SkipWithError("the room did not open");
    return;
  }
  const std::string room = std::to_string(rooms.Rooms().front().Id);
  for (int i = 1; i < Crowd; ++i) {
    rooms.Request(callers[static_cast<size_t>(i)], RoomPath, "get", {"hello", "open", room});
  }
  for (int i = 0; i < Crowd; ++i) {
    rooms.Request(callers[static_cast<size_t>(i)], RoomPath, "synch",
                  StepParams(room, UserId(i), 0));
  }
  int seq = 0;
  size_t pushes = 0;
  for (auto _ : state) {
    ++seq;
    const qev::sim::RoomCaller& caller = callers[static_cast<size_t>(seq % Crowd)];
    const qev::sim::RoomAnswer answer =
        rooms.Request(caller, RoomPath, "synch", StepParams(room, caller.Id, seq));
    // Each of the 49 others, and nobody else, is told of the step once.
    std::vector<uint32_t> told;
    for (const qev::sim::RoomPush& push : answer.Pushes) {
      for (const auto& [sender, step] : StepsIn(push.Line)) {
        if (sender == caller.Id && step == seq) {
          told.insert(told.end(), push.To.begin(), push.To.end());
        }
      }
    }
    pushes = answer.Pushes.size();
    std::sort(told.begin(), told.end());
    const bool everyOther = told.size() == Crowd - 1 &&
                            std::adjacent_find(told.begin(), told.end()) == told.end() &&
                            !std::binary_search(told.begin(), told.end(), caller.Id);
    if (!answer.Reply.starts_with("ok") || !everyOther) {
      state.SkipWithError(("step refused or not relayed: " + answer.Reply).c_str());
      return;
    }
  }
  state.counters["pushes_per_step"] = static_cast<double>(pushes);
  const std::vector<std::string> errors = rooms.TakeScriptErrors();
  if (!errors.empty()) {
    state.SkipWithError(errors.front().c_str());
  }
}
BENCHMARK(BM_ServiceWorkPerStep)->Unit(benchmark::kMicrosecond);

} // namespace
