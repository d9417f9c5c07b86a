// 1,000 contacts arriving in one roster push at sign-in against the simulated service, taken
// into the roster on the session thread and shown as rows of the friend list on the UI thread.
// Timed from the sign-in until the session is ready and the last row is there; the same sign-in
// without contacts (argument 0) is the part that is not the contacts'. Target: under 50 ms for
// the contacts.
#include "client/cross_controls/CC.listview.h"
#include "client/services/request.thread.h"
#include "sim/service/sim_service.h"
#include "tests/client/cross_controls/toolkit_stubs.h"
#include "tests/client/services/friend_host_stub.h"
#include "tests/client/services/sim_peer_setup.h"
#include "tests/client/services/ui_queue_host.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <csignal>
#include <memory>
#include <string>

namespace {

struct FriendHost : qev::client::testing::FriendHostSide<qev::client::testing::UiQueueHost> {
  std::string FirstRequestPath() override { return "mwnd/main"; }
};

// Names the nickname rule takes: letters only.
std::string LetterName(int n) {
  std::string name = "Friend ";
  for (int i = 0; i < 3; ++i, n /= 26) {
    name += static_cast<char>('a' + n % 26);
  }
  return name;
}

void BM_ThousandContactsLoadedAndShown(benchmark::State& state) {
  using namespace qev;
  // The peer may still be writing when a failed run closes the client.
  std::signal(SIGPIPE, SIG_IGN);
  const int contacts = static_cast<int>(state.range(0));
  for (auto _ : state) {
    sim::TestCertificates certs = sim::MakeTestCertificates("qevar.example");
    sim::ScriptedPeer peer(certs);
    sim::ServiceBehaviour behaviour;
    behaviour.AfterSignIn = [contacts](sim::PeerConnection& client) {
      std::string push = "<iq type='set' id='r1'><query xmlns='jabber:iq:roster'>";
      for (int i = 0; i < contacts; ++i) {
        push += "<item jid='7900" + std::to_string(1000000 + i) + "@qevar.example' name='" +
                LetterName(i) + "' subscription='both'/>";
      }
      client.Send(push + "</query></iq>");
    };
    peer.Serve([&](sim::PeerConnection& client) { sim::ServeXmppSession(client, behaviour); });

    client::testing::TStubWindow window;
    client::testing::TStubInterf interf{window};
    auto made = std::make_unique<client::TListView>(&interf, u"friends");
    client::TListView& list = *made;
    interf.addChild(list);
    made.release(); // the container owns its children
    FriendHost host;
    host.list = &list;
    platform::RealClock clock;
    client::TRequestSetup setup = client::testing::SimPeerSetup(host, clock, certs, peer);
    client::TRequest session(std::move(setup));
    session.Start();
    auto begin = std::chrono::steady_clock::now();
    session.Login("79001234567", 1, "");
    host.PumpUntil([&] { return session.SessionReady() && list.Count() >= contacts; });
    auto elapsed = std::chrono::steady_clock::now() - begin;
    state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
    if (!session.SessionReady() || list.Count() != contacts) {
      state.SkipWithError("no sign-in, or contacts missing from the list");
    }
    session.Stop();
    peer.Wait();
  }
}
BENCHMARK(BM_ThousandContactsLoadedAndShown)
    ->Arg(0)
    ->Arg(1000)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

} // namespace
