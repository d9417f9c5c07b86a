// The roster: entries keyed by node name whatever the JID's case, domain or resource, updates
// that keep what they do not name, blocking marks, and the events the friend list relies on.
#include "client/services/xmpp.roster.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace qev::client {
namespace {

// Puts a TRosterList through adds, deletes and a clear, and checks the entries as well as the
// events the list sends to its listener. The listener turns an event into a line such as "change
// bob 0", whose number is the change type, so a whole history is compared at once. Tests that look
// at entries only build the list without a listener.
struct EventLog : TRosterEvents {
  std::vector<std::string> events;
  void RosterInsert(TRoster& item) override { events.push_back("insert " + item.JID()); }
  void RosterChange(TRoster& item, TXMPPRosterChangeType change) override {
    events.push_back("change " + item.JID() + " " + std::to_string(change));
  }
  void RosterDelete(TRoster& item) override { events.push_back("delete " + item.JID()); }
};

TEST(Roster, KeysByLowerCaseNodeNameAndKeepsInsertionOrder) {
  EventLog log;
  TRosterList list(&log);
  list.Add(" Friends ", " Bob ", "Bob@Service.Example/Lib", "both", 0);
  list.Add("", "Ann", "ann@service.example", "to", 0);
  list.Add("", "", "BOB", "", 0);
  ASSERT_EQ(list.Count(), 2);
  TRoster& bob = *list.pgetRoster(0);
  EXPECT_EQ(bob.JID(), "bob");
  EXPECT_EQ(bob.Host(), ""); // the second item named no domain
  EXPECT_EQ(bob.Resource(), "");
  EXPECT_EQ(bob.Name(), "Bob"); // an empty name keeps the old one
  EXPECT_EQ(bob.Group(), "Friends");
  EXPECT_EQ(bob.Subscribe(), csBoth);
  EXPECT_EQ(list.pgetRoster(1)->JID(), "ann");
  EXPECT_EQ(list.pgetRoster(-1), nullptr);
  EXPECT_EQ(list.pgetRoster(list.Count()), nullptr);
  EXPECT_EQ(list.Find("BOB@other/res"), &bob);
  // The third Add meets the existing key "bob" and is logged as a change. Its type is 0 here,
  // where no presence was set, against 2 for the online entry further down.
  EXPECT_EQ(log.events, (std::vector<std::string>{"insert bob", "insert ann", "change bob 0"}));
}

TEST(Roster, SplitsJidIntoKeyHostAndLowerCaseResource) {
  TRosterList list;
  TRoster& item = list.Add("", "", " Carl@Host/Mobile ", "", 0);
  EXPECT_EQ(item.JID(), "carl");
  EXPECT_EQ(item.Host(), "host");
  EXPECT_EQ(item.Resource(), "mobile");
  EXPECT_EQ(item.Subscribe(), csNone);
  // A JID with a resource but no domain names the same entry, not a second one.
  list.Add("", "", "carl/lib", "", 0);
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(item.Resource(), "lib");
}

TEST(Roster, BlockingMarksSetAndClearOnlyWhenGiven) {
  TRosterList list;
  // The last argument of Add is the blocking mark: -1 blocks, 0 leaves the mark as it is and 1
  // unblocks.
  TRoster& stranger = list.Add("", "", "x@d", "", -1);
  EXPECT_TRUE(stranger.Blocked());
  EXPECT_EQ(stranger.Subscribe(), csNone);
  list.Add("", "", "x@d", "", 0);
  EXPECT_TRUE(stranger.Blocked());
  list.Add("", "", "x@d", "", 1);
  EXPECT_FALSE(stranger.Blocked());
}

TEST(Roster, ChangeOfAMutualOnlineEntryIsAPresenceChange) {
  EventLog log;
  TRosterList list(&log);
  TRoster& item = list.Add("", "", "m@d", "both", 0);
  item.SetPresence(psChat);
  // The empty subscription leaves "both" in place, so the entry is still mutual and online when
  // this update arrives.
  list.Add("", "M", "m@d", "", 0);
  EXPECT_EQ(log.events.back(), "change m 2");
}

TEST(Roster, DeleteAndClearTakeShownEntriesOffTheFriendListFirst) {
  EventLog log;
  TRosterList list(&log);
  // Data other than zero marks an entry as shown in the friend list. "a" and "c" get some, "b"
  // does not, which decides who is announced on removal.
  list.Add("", "", "a", "", 0).SetData(7);
  list.Add("", "", "b", "", 0);
  list.Add("", "", "c", "", 0).SetData(9);
  list.Delete("a");
  // A second delete of the same key finds nothing and logs nothing.
  list.Delete("a");
  list.Delete("B"); // keys are compared exactly
  EXPECT_EQ(list.Count(), 2);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  // "b" is removed by Clear without a delete event, because it was never shown.
  EXPECT_EQ(log.events,
            (std::vector<std::string>{"insert a", "insert b", "insert c", "delete a", "delete c"}));
  EXPECT_EQ(list.Find("c"), nullptr);
}

TEST(Roster, TextForms) {
  EXPECT_EQ(SubscribeFromText("from"), csFrom);
  EXPECT_EQ(SubscribeFromText("BOTH"), csNone);
  EXPECT_EQ(PresenceFromShow("dnd"), psDnd);
  // Text that is not a known show value falls back to offline, even "online".
  EXPECT_EQ(PresenceFromShow("online"), psOffline);
  EXPECT_EQ(ShowText(psSite), "none");
  EXPECT_EQ(ShowText(psXa), "xa");
  EXPECT_EQ(PresenceTypeFromText("probe"), ptProbe);
  EXPECT_EQ(PresenceTypeFromText(""), ptNone);
  // The text forms do not mirror the parsing for each value: unavailable is written as "none",
  // just like ptNone.
  EXPECT_EQ(PresenceTypeText(ptUnavailable), "none");
  EXPECT_EQ(PresenceTypeText(ptSubscribe), "subscribe");
  EXPECT_EQ(PresenceTypeText(ptNone), "none");
}

} // namespace
} // namespace qev::client
