// The XMPP reader's hot path: a 1 MB reply arriving in 4 KB pieces, cut and parsed; the target
// is under 5 ms for the whole reply.
#include "client/services/xmpp.h"
#include "tests/client/services/xmpp_transport_stub.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <string>

namespace {

// A connection signed in over TLS with its session established, against a server played in
// memory: only then does it take replies and rosters.
std::unique_ptr<qev::client::TXmpp> SignedIn(qev::client::TXmppEvents& events,
                                             qev::client::testing::TransportScript& script) {
  qev::client::TXmppSetup setup;
  setup.Events = &events;
  setup.MakeTransport = [&script] {
    return std::make_unique<qev::client::testing::StubTransport>(script);
  };
  auto xmpp = std::make_unique<qev::client::TXmpp>(std::move(setup));
  xmpp->Login();
  for (const char* read :
       {"<stream:stream from='qevar.example' id='S1'><stream:features><starttls "
        "xmlns='urn:ietf:params:xml:ns:xmpp-tls'/></stream:features>"
        "<proceed xmlns='urn:ietf:params:xml:ns:xmpp-tls'/>",
        "<stream:stream from='qevar.example' id='S2'><stream:features/>"
        "<success xmlns='urn:ietf:params:xml:ns:xmpp-sasl'/>",
        "<stream:features><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'/></stream:features>"
        "<iq type='result' id='00000001'/>"}) {
    script.Inbound = read;
    xmpp->CheckReply();
  }
  return xmpp;
}

struct Count : qev::client::TXmppEvents {
  size_t bytes = 0;
  void OnReqOn(const std::string&, const std::string&, const std::string& msg,
               const std::string&) override {
    bytes += msg.size();
  }
};

void BM_ReplyOfOneMegabyteInFourKilobytePieces(benchmark::State& state) {
  std::string payload;
  while (payload.size() < (size_t{1} << 20)) {
    payload += "line of a reply with &amp; and &lt;markup&gt; escaped\r\n";
  }
  std::string stanza = "<iq type='result' id='00000001' from='qevar.example'>"
                       "<reqts xmlns='urn:xmpp:reqts'>" +
                       payload + "</reqts></iq>";
  // One session reads reply after reply, as a client does.
  Count heard;
  qev::client::testing::TransportScript script;
  std::unique_ptr<qev::client::TXmpp> signedIn = SignedIn(heard, script);
  qev::client::TXmpp& xmpp = *signedIn;
  size_t expected = 0;
  for (auto _ : state) {
    heard.bytes = 0;
    for (size_t at = 0; at < stanza.size(); at += 4096) {
      xmpp.ParseBuffer(std::string_view(stanza).substr(at, 4096));
    }
    // Every pass must deliver the same (unescaped) text.
    if (heard.bytes == 0 || (expected != 0 && heard.bytes != expected)) {
      state.SkipWithError("the reply did not arrive whole");
    }
    expected = heard.bytes;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stanza.size()));
}
BENCHMARK(BM_ReplyOfOneMegabyteInFourKilobytePieces)->Unit(benchmark::kMillisecond);

// 1,000 contacts arriving in one roster result, taken into the roster (the friend list view that
// shows them is not part of this figure). Target: under 50 ms with the view.
void BM_RosterOfAThousandContacts(benchmark::State& state) {
  std::string result = "<iq type='result' id='r'><query xmlns='jabber:iq:roster'>";
  for (int i = 0; i < 1000; ++i) {
    result += "<item jid='7900" + std::to_string(1000000 + i) + "@qevar.example' name='Friend " +
              std::to_string(i) + "' subscription='both'><group>Friends</group></item>";
  }
  result += "</query></iq>";
  for (auto _ : state) {
    Count heard;
    qev::client::testing::TransportScript script;
    std::unique_ptr<qev::client::TXmpp> xmpp = SignedIn(heard, script);
    xmpp->ParseBuffer(result);
    if (xmpp->RosterList().Count() != 1000) {
      state.SkipWithError("contacts lost");
    }
  }
}
BENCHMARK(BM_RosterOfAThousandContacts)->Unit(benchmark::kMillisecond);

} // namespace

// Through the whole client stack against the simulated service and against a real Prosody on
// loopback (TLS, the session thread, the hand-over to the UI thread): the round trip of one
// request, and the rate at which pushes reach the push handler. Targets: median round trip under
// 1 ms; 20,000 pushes a second, none lost, in order.
#include "client/services/request.thread.h"
#include "sim/service/sim_service.h"
#include "tests/client/services/prosody_server.h"
#include "tests/client/services/ui_queue_host.h"

#include <sys/resource.h>

namespace {

// Times a thread of this process gave up the processor to wait (every thread: the UI, the
// session, the peer or component): the hand-overs a round trip costs, whatever the load.
long VoluntarySwitches() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_nvcsw;
}

struct PushHost : qev::client::testing::UiQueueHost {
  std::atomic<int> pushes{0};
  std::atomic<bool> inOrder{true};
  void Push(const std::string&, const std::string& payload) override {
    if (payload != std::to_string(pushes.load())) {
      inOrder = false;
    }
    ++pushes;
  }
};

// A signed-in session against a fresh simulated service.
struct Session {
  explicit Session(qev::sim::ServiceBehaviour behaviour)
      : certs(qev::sim::MakeTestCertificates("qevar.example")), peer(certs) {
    peer.Serve([behaviour](qev::sim::PeerConnection& client) {
      qev::sim::ServeXmppSession(client, behaviour);
    });
    qev::client::TRequestSetup setup;
    setup.Host = &host;
    setup.Clock = &clock;
    setup.MakeTransport = [ca = certs.CaPem] {
      return qev::platform::CreateTlsTransport(qev::platform::TlsOptions{ca});
    };
    setup.HostOverride = "127.0.0.1";
    setup.Port = std::to_string(peer.Port());
    session = std::make_unique<qev::client::TRequest>(std::move(setup));
    session->Start();
    session->Login("79001234567", 1, "");
    ready = host.PumpUntil([this] { return session->SessionReady(); });
  }
  ~Session() {
    session->Stop();
    session.reset();
    peer.Wait();
  }
  qev::sim::TestCertificates certs;
  qev::sim::ScriptedPeer peer;
  PushHost host;
  qev::platform::RealClock clock;
  std::unique_ptr<qev::client::TRequest> session;
  bool ready = false;
};

// One request after another, each timed from its sending until its reply reached the UI thread.
void TimeRoundTrips(benchmark::State& state, qev::client::TRequest& session, PushHost& host,
                    const std::string& expected) {
  long switches = VoluntarySwitches();
  for (auto _ : state) {
    bool done = false;
    std::string reply;
    session.SendRequest(
        nullptr, 1,
        [&](qev::client::TRequestStatus status, const std::string&, const std::string& text) {
          if (status != qev::client::rsWait) {
            done = true;
            reply = text;
          }
        },
        "dlgs/ping", "run", "", {}, nullptr);
    host.PumpUntil([&] { return done; });
    if (reply != expected) {
      state.SkipWithError("wrong reply");
      break;
    }
  }
  state.counters["waits_per_trip"] = benchmark::Counter(
      static_cast<double>(VoluntarySwitches() - switches), benchmark::Counter::kAvgIterations);
}

void BM_RequestRoundTripThroughSimService(benchmark::State& state) {
  qev::sim::ServiceBehaviour behaviour;
  behaviour.Answer = [](const std::string&) { return std::string("pong"); };
  Session run(behaviour);
  if (!run.ready) {
    state.SkipWithError("no sign-in");
    return;
  }
  TimeRoundTrips(state, *run.session, run.host, "pong");
}
BENCHMARK(BM_RequestRoundTripThroughSimService)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The same round trip through Prosody and an external component that answers every request:
// client to server to component and back.
void BM_RequestRoundTripThroughProsody(benchmark::State& state) {
  qev::client::testing::TestProsody server;
  if (!server.Error().empty()) {
    state.SkipWithError(server.Error().c_str());
    return;
  }
  qev::client::testing::TestComponent component(server.ComponentPort, "reqts.localhost");
  PushHost host;
  qev::platform::RealClock clock;
  if (!host.PumpUntil([&] { return component.Accepted(); })) {
    state.SkipWithError("the component was not accepted");
    return;
  }
  std::unique_ptr<qev::client::TRequest> session = server.Client(host, clock);
  session->Login("79001234567", 42, "");
  if (!host.PumpUntil([&] { return session->SessionReady(); })) {
    state.SkipWithError("no sign-in");
    return;
  }
  TimeRoundTrips(state, *session, host, "answer:dlgs/ping");
  session->Stop();
}
BENCHMARK(BM_RequestRoundTripThroughProsody)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_PushesReachTheUiThread(benchmark::State& state) {
  constexpr int Pushes = 20000;
  for (auto _ : state) {
    qev::sim::ServiceBehaviour behaviour;
    auto start = std::make_shared<std::atomic<bool>>(false);
    behaviour.AfterSignIn = [start](qev::sim::PeerConnection& client) {
      while (!*start) {
        std::this_thread::yield();
      }
      std::string batch;
      for (int i = 0; i < Pushes; ++i) {
        batch += "<iq type='set' from='qevar.example' id='p" + std::to_string(i) +
                 "'><reqts xmlns='urn:xmpp:reqts'>" + std::to_string(i) + "</reqts></iq>";
      }
      client.Send(batch);
    };
    Session run(behaviour);
    if (!run.ready) {
      state.SkipWithError("no sign-in");
      return;
    }
    auto begin = std::chrono::steady_clock::now();
    *start = true;
    run.host.PumpUntil([&] { return run.host.pushes >= Pushes; });
    auto elapsed = std::chrono::steady_clock::now() - begin;
    state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
    if (run.host.pushes != Pushes || !run.host.inOrder) {
      state.SkipWithError("pushes lost or out of order");
    }
    state.counters["pushes_per_second"] = Pushes / std::chrono::duration<double>(elapsed).count();
  }
}
BENCHMARK(BM_PushesReachTheUiThread)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
