// The friend list with the session thread running for real against the simulated service: the
// roster and presences arrive on the session thread, the rows change on the (test's) UI thread,
// and the UI thread's friend operations run against the roster the session thread owns.
#include "client/cross_controls/CC.listview.h"
#include "sim/service/sim_service.h"
#include "tests/client/cross_controls/toolkit_stubs.h"
#include "tests/client/services/client_context_stub.h"
#include "tests/client/services/friend_host_stub.h"
#include "tests/client/services/sim_peer_setup.h"
#include "tests/client/services/ui_queue_host.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace qev::client {
namespace {

// Puts the friend list's side on top of the UI-queue host, so that rows are changed on the test's
// own thread while it pumps.
struct Host : testing::FriendHostSide<testing::UiQueueHost> {
  std::string FirstRequestPath() override { return "mwnd/main"; }
};

// Gives the rows in list order as "caption: status", unsorted, so comparisons with it check the
// order too. Column 0 of the subitems is the status.
std::vector<std::string> Rows(TListView& list) {
  std::vector<std::string> rows;
  for (int32_t i = 0; i < list.Count(); ++i) {
    rows.push_back(common::Utf16ToUtf8(list.items(i)) + ": " +
                   common::Utf16ToUtf8(list.subitem(i, 0)));
  }
  return rows;
}

TEST(FriendListThread, RowsFollowTheRosterAndTheUiThreadsOperationsReachIt) {
  sim::TestCertificates certs = sim::MakeTestCertificates("qevar.example");
  sim::ScriptedPeer peer(certs);
  sim::ServiceBehaviour behaviour;
  // The presence follows the roster in one push, so Anna is known before she comes online. Boris
  // gets no presence and has to stay offline.
  behaviour.AfterSignIn = [](sim::PeerConnection& client) {
    client.Send("<iq type='set' id='r1'><query xmlns='jabber:iq:roster'>"
                "<item jid='ann@qevar.example' name='Anna' subscription='both'/>"
                "<item jid='bob@qevar.example' name='Boris' subscription='both'/>"
                "</query></iq>"
                "<presence from='ann@qevar.example/lib'><show>chat</show></presence>");
  };
  // The lambda holds the behaviour by reference, so it is filled in before serving starts and has
  // to outlive it.
  peer.Serve([&](sim::PeerConnection& client) { sim::ServeXmppSession(client, behaviour); });

  testing::TTestClient client;
  testing::TStubWindow window;
  testing::TStubInterf interf{window};
  auto made = std::make_unique<TListView>(&interf, u"friends");
  // The reference is taken before release() empties the pointer, and it stays good because the
  // container keeps the same object.
  TListView& list = *made;
  interf.addChild(list);
  made.release(); // the container owns its children

  Host host;
  host.client = &client;
  host.list = &list;
  platform::RealClock clock;
  TRequestSetup setup = client::testing::SimPeerSetup(host, clock, certs, peer);
  // Declared last, so that an ASSERT leaving the test early destroys the session before the host,
  // list and client it points to.
  TRequest session(std::move(setup));
  session.Start();
  session.Login("79001234567", 77, "");
  std::vector<std::string> both = {"Anna: online", "Boris: offline"};
  // Both rows must match at once, so a roster that has arrived without Anna's presence keeps the
  // pump going.
  ASSERT_TRUE(host.PumpUntil([&] { return Rows(list) == both; })) << Rows(list).size();

  host.filters = ffOnline;
  session.RefreshFriendList();
  EXPECT_EQ(Rows(list), std::vector<std::string>{"Anna: online"});
  ASSERT_TRUE(session.FindRosterByName("Anna").has_value());
  EXPECT_EQ(session.FindRosterByName("Anna")->Data, list.uids(0));
  // The row is gone when the call returns, but the roster entry may linger, so the next check
  // pumps until the lookup fails.
  EXPECT_TRUE(session.RemoveFriend("ann@qevar.example"));
  EXPECT_TRUE(Rows(list).empty());
  ASSERT_TRUE(host.PumpUntil([&] { return !session.FindRosterByName("Anna").has_value(); }));
  // With both filters on, an Anna left in the roster would come back as a row.
  host.filters = ffOnline | ffOffline;
  session.RefreshFriendList();
  EXPECT_EQ(Rows(list), std::vector<std::string>{"Boris: offline"});
  session.ClearFriendList();
  EXPECT_TRUE(Rows(list).empty());
  session.Stop();
  peer.Wait();
}

} // namespace
} // namespace qev::client
