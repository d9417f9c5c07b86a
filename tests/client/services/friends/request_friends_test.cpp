// The friend list of the main window against a server played in memory, in virtual time: which
// contacts are shown under which filters, their status column, the sounds and announcements of
// friends' changes, the friend operations and when the user's own presence is sent again.
#include "client/cross_controls/CC.listview.h"
#include "tests/client/cross_controls/toolkit_stubs.h"
#include "tests/client/services/client_context_stub.h"
#include "tests/client/services/session_fixture.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace qev::client {
namespace {

using testing::SessionTest;

std::string Item(const std::string& jid, const std::string& name, const std::string& sub) {
  return "<item jid='" + jid + "@qevar.example' name='" + name + "' subscription='" + sub + "'/>";
}

std::string Presence(const std::string& who, const std::string& resource, const std::string& show,
                     const std::string& status = "#") {
  return "<presence from='" + who + "@qevar.example/" + resource + "'><show>" + show +
         "</show><status>" + status + "</status></presence>";
}

class FriendListTest : public SessionTest {
protected:
  FriendListTest() {
    auto made = std::make_unique<TListView>(&fInterf, u"friends");
    list = made.get();
    fInterf.addChild(*list);
    made.release(); // the container owns its children
    host.client = &client;
    host.list = list;
    client.lastLogin = u"79001234567";
  }
  ~FriendListTest() override {
    session.reset();
    host.list = nullptr;
  }

  // Rows as "caption: status".
  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    for (int32_t i = 0; i < list->Count(); ++i) {
      rows.push_back(common::Utf16ToUtf8(list->items(i)) + ": " +
                     common::Utf16ToUtf8(list->subitem(i, 0)));
    }
    return rows;
  }
  void Push(const std::string& stanzas) {
    script.Inbound += stanzas;
    RunUntil([&] { return script.Inbound.empty(); });
    session->RunPass();
  }
  size_t PresencesSent() const {
    size_t count = 0;
    for (const std::string& line : script.Written) {
      count += line.starts_with("<presence") && line.find("type=") == std::string::npos ? 1 : 0;
    }
    return count;
  }
  std::vector<std::string> Announced() const {
    std::vector<std::string> texts;
    for (const std::u16string& text : host.announced) {
      texts.push_back(common::Utf16ToUtf8(text));
    }
    return texts;
  }

  testing::TTestClient client;
  testing::TStubWindow fWindow;
  testing::TStubInterf fInterf{fWindow};
  TListView* list = nullptr;
};

TEST_F(FriendListTest, FiltersChooseTheRowsAndOnlyTheLibResourceCountsAsOnline) {
  rosterItems = Item("ann", "Anna", "both") + Item("bob", "Boris", "both") +
                Item("cy", "Cyril", "both") + Item("dan", "Daniel", "from") +
                Item("eve", "Eva", "both"); // too short a name: never shown
  SignIn();
  Push(Presence("ann", "lib", "chat") + Presence("cy", "web", "chat") +
       Presence("eve", "lib", "chat"));
  struct Case {
    int filters;
    std::vector<std::string> rows;
  } cases[] = {
      {ffOnline, {"Anna: online"}},
      {ffOffline, {"Boris: offline"}},
      {ffOnline | ffOffline, {"Anna: online", "Boris: offline"}},
      {ffNoauth, {"Daniel: asks you"}},
      {ffOnline | ffOffline | ffNoauth | ffBlocked | ffSite,
       {"Anna: online", "Boris: offline", "Daniel: asks you"}},
      {0, {}},
  };
  for (const Case& c : cases) {
    host.filters = c.filters;
    session->RefreshFriendList();
    std::vector<std::string> rows = Rows();
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, c.rows) << c.filters;
  }
  // A friend coming online through another resource loses the row; through "lib" gets it back.
  host.filters = ffOnline | ffOffline | ffNoauth;
  session->RefreshFriendList();
  Push(Presence("ann", "web", "chat"));
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Boris: offline", "Daniel: asks you"}));
  Push(Presence("ann", "lib", "dnd"));
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Boris: offline", "Daniel: asks you", "Anna: busy"}));
  ASSERT_TRUE(session->FindRosterByItem(list->uids(2)).has_value());
  EXPECT_EQ(session->FindRosterByItem(list->uids(2))->JID, "ann");
  EXPECT_EQ(session->FindRosterByName("Boris")->Data, list->uids(0));
  EXPECT_FALSE(session->FindRosterByName("Nobody").has_value());
  EXPECT_FALSE(session->FindRosterByItem(0).has_value());
}

TEST_F(FriendListTest, BlockedFriendsShowOnlyUnderTheirFilterWithTheBlockedText) {
  rosterItems = Item("bob", "Boris", "both");
  host.filters = ffOffline;
  SignIn();
  EXPECT_EQ(Rows(), std::vector<std::string>{"Boris: offline"});
  Push("<iq type='set' id='b1'><block xmlns='urn:xmpp:blocking'><item "
       "jid='bob@qevar.example'/></block></iq>");
  EXPECT_TRUE(Rows().empty());
  host.filters = ffOffline | ffBlocked;
  session->RefreshFriendList();
  EXPECT_EQ(Rows(), std::vector<std::string>{"Boris: main:userstatus_blocked"});
  script.Written.clear();
  served = 0;
  EXPECT_TRUE(session->UnblockFriend("bob@qevar.example"));
  EXPECT_FALSE(session->BlockFriend("nobody@qevar.example"));
  std::string written;
  for (const std::string& line : script.Written) {
    written += line;
  }
  EXPECT_NE(written.find("<unblock xmlns=\"urn:xmpp:blocking\"><item jid=\"bob@qevar.example\""),
            std::string::npos)
      << written;
  EXPECT_NE(written.find("type=\"probe\""), std::string::npos) << written;
}

TEST_F(FriendListTest, AnInvisibleContactIsShownOfflineUnlessTheUserIsASharedFriend) {
  rosterItems = Item("ann", "Anna", "both");
  SignIn();
  Push(Presence("ann", "lib", "chat", "@"));
  EXPECT_EQ(Rows(), std::vector<std::string>{"Anna: offline"});
  // With the user's own login in the shared-friend list the contact is seen as it is.
  answer = [](const std::string&) { return std::string("$au$=79001234567\rok"); };
  session->SendRequest(nullptr, 1, nullptr, "dlgs/x", "run", "", {}, nullptr);
  RunUntil([&] { return session->SentCount() == 0 && session->PendingCount() == 0; });
  Push(Presence("ann", "lib", "chat", "@"));
  EXPECT_EQ(Rows(), std::vector<std::string>{"Anna: online"});
}

TEST_F(FriendListTest, AUserInTheSharedFriendListSeesUnconfirmedContactsAsFriends) {
  rosterItems = Item("dan", "Daniel", "from");
  host.filters = ffOffline;
  SignIn();
  session->RefreshFriendList();
  EXPECT_TRUE(Rows().empty());
  // The list is compared as InArray compares: the own login found with blanks around it.
  answer = [](const std::string&) { return std::string("$au$=70000000000, 79001234567 \rok"); };
  session->SendRequest(nullptr, 1, nullptr, "dlgs/x", "run", "", {}, nullptr);
  RunUntil([&] { return session->SentCount() == 0 && session->PendingCount() == 0; });
  session->RefreshFriendList();
  EXPECT_EQ(Rows(), std::vector<std::string>{"Daniel: offline"});
}

TEST_F(FriendListTest, FriendsChangesAreHeardAndSpokenOnlyWhileTheWindowListens) {
  rosterItems = Item("ann", "Anna", "both");
  host.filters = ffOnline | ffOffline | ffNoauth;
  SignIn();
  // The sign-in is told as it goes, and once the service has answered, what the user is online
  // as (with its sound).
  EXPECT_EQ(Announced(),
            (std::vector<std::string>{"_app_connect /300", "_app_authorize /300", "online /300"}));
  EXPECT_FALSE(session->AnnounceOwnStatus());
  host.announced.clear();
  TAudioManager& sounds = client.SoundCache();
  EXPECT_TRUE(sounds.Exists(u"friend_online.ogg"));
  sounds.Clear();
  Push(Presence("ann", "lib", "chat"));
  EXPECT_EQ(Announced(), std::vector<std::string>{"Anna online /300"});
  EXPECT_TRUE(sounds.Exists(u"friend_online.ogg"));
  EXPECT_TRUE(session->AnnounceOwnStatus());
  // Inactive window, or a package still coming: no presence sound, no announcement; a request
  // to be friends is heard all the same.
  for (auto quiet : {+[](testing::UiHost& h) { h.windowActive = false; },
                     +[](testing::UiHost& h) { h.packagePending = true; }}) {
    sounds.Clear();
    host.announced.clear();
    host.windowActive = true;
    host.packagePending = false;
    quiet(host);
    Push(Presence("ann", "lib", "dnd"));
    Push("<presence from='dan@qevar.example' type='subscribe'><nick>Daniel</nick></presence>");
    EXPECT_TRUE(host.announced.empty());
    EXPECT_FALSE(sounds.Exists(u"friend_wait.ogg"));
    EXPECT_TRUE(sounds.Exists(u"friend_request.ogg"));
    Push("<presence from='dan@qevar.example' type='unsubscribed'/>");
  }
  // Going offline: the sound of offline and the name with its status, then the row goes.
  host.windowActive = true;
  host.packagePending = false;
  host.filters = ffOnline;
  session->RefreshFriendList();
  EXPECT_EQ(Rows(), std::vector<std::string>{"Anna: busy"});
  host.announced.clear();
  sounds.Clear();
  Push("<presence from='ann@qevar.example/lib' type='unavailable'/>");
  EXPECT_EQ(Announced(), std::vector<std::string>{"Anna offline /300"});
  EXPECT_TRUE(sounds.Exists(u"friend_offline.ogg"));
  EXPECT_TRUE(Rows().empty());
  // Without a role nothing is announced.
  host.role = 0;
  host.announced.clear();
  Push(Presence("ann", "lib", "chat"));
  EXPECT_TRUE(host.announced.empty());
  EXPECT_EQ(Rows(), std::vector<std::string>{"Anna: online"});
}

// A friend's client sends its presence again unchanged (as its user record comes): no news, told
// once. A change is told, and so is the presence it went back to; what the user could not hear
// (another window in front) is told when it comes again.
TEST_F(FriendListTest, APresenceThatComesAgainUnchangedIsToldOnce) {
  rosterItems = Item("ann", "Anna", "both");
  host.filters = ffOnline | ffOffline;
  SignIn();
  host.announced.clear();
  for (const char* show : {"chat", "chat", "away", "away", "chat"})
    Push(Presence("ann", "lib", show));
  EXPECT_EQ(Announced(),
            (std::vector<std::string>{"Anna online /300", "Anna away /300", "Anna online /300"}));
  host.announced.clear();
  host.windowActive = false;
  Push(Presence("ann", "lib", "dnd"));
  host.windowActive = true;
  Push(Presence("ann", "lib", "dnd"));
  EXPECT_EQ(Announced(), std::vector<std::string>{"Anna busy /300"});
}

TEST_F(FriendListTest, PresenceIsSentAgainOnlyWhenReloadedOrANewUserRecordComes) {
  SignIn();
  EXPECT_EQ(PresencesSent(), 1u);
  script.Inbound += "<stream:error><system-shutdown "
                    "xmlns='urn:ietf:params:xml:ns:xmpp-streams'/></stream:error>";
  authed = false;
  size_t before = requests.size();
  RunUntil([&] { return session->ErrorPending(); });
  RunUntil([&] { return session->SessionReady() && requests.size() > before; }, 5000);
  ASSERT_TRUE(session->SessionReady());
  EXPECT_EQ(PresencesSent(), 1u); // unchanged wanted presence and invisibility
  EXPECT_TRUE(session->ReloadRoster());
  EXPECT_EQ(PresencesSent(), 2u);
  answer = [](const std::string&) { return std::string("$ud$=record\rok"); };
  session->SendRequest(nullptr, 1, nullptr, "dlgs/x", "run", "", {}, nullptr);
  RunUntil([&] { return session->SentCount() == 0 && session->PendingCount() == 0; });
  EXPECT_EQ(PresencesSent(), 3u);
  // The signed-in user takes the record; one it cannot read forces nothing.
  host.recordReadable = false;
  answer = [](const std::string&) { return std::string("$ud$=unreadable\rok"); };
  session->SendRequest(nullptr, 1, nullptr, "dlgs/x", "run", "", {}, nullptr);
  RunUntil([&] { return session->SentCount() == 0 && session->PendingCount() == 0; });
  EXPECT_EQ(PresencesSent(), 3u);
  EXPECT_EQ(host.records, (std::vector<std::string>{"record", "unreadable"}));
  host.recordReadable = true;
  // Invisibility is a change of its own.
  host.invisible = true;
  session->UpdatePresence();
  EXPECT_EQ(PresencesSent(), 4u);
  EXPECT_NE(script.Written.back().find("<status>@</status>"), std::string::npos)
      << script.Written.back();
  session->UpdatePresence();
  EXPECT_EQ(PresencesSent(), 4u);
}

TEST_F(FriendListTest, QueuedPresenceUpdatesThatPileUpRunOnce) {
  SignIn();
  EXPECT_EQ(PresencesSent(), 1u);
  host.invisible = true; // a change, so that the update that runs sends
  host.Queue([] {}, nullptr);
  session->QueueUpdatePresence();
  session->QueueUpdatePresence();
  session->QueueUpdatePresence();
  ASSERT_EQ(host.deferred.size(), 4u);
  const int titles = host.titleRefreshes;
  host.RunDeferred();
  EXPECT_EQ(PresencesSent(), 2u);
  EXPECT_EQ(host.titleRefreshes, titles + 1);
  EXPECT_TRUE(host.deferred.empty());
}

TEST_F(FriendListTest, RemoveRenameAndClear) {
  rosterItems = Item("ann", "Anna", "both") + Item("bob", "Boris", "both");
  SignIn();
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Anna: offline", "Boris: offline"}));
  EXPECT_TRUE(session->RemoveFriend("ann@qevar.example"));
  EXPECT_EQ(Rows(), std::vector<std::string>{"Boris: offline"});
  session->RunPass();
  EXPECT_FALSE(session->RemoveFriend("ann@qevar.example"));
  // The service renamed the contact; the reloaded roster brings the name.
  rosterItems = Item("bob", "Borya", "both");
  EXPECT_TRUE(session->RenameFriend("bob@qevar.example", "Borya"));
  RunUntil([&] { return Rows() == std::vector<std::string>{"Borya: offline"}; });
  EXPECT_EQ(Rows(), std::vector<std::string>{"Borya: offline"});
  session->ClearFriendList();
  EXPECT_TRUE(Rows().empty());
  EXPECT_FALSE(session->FindRosterByName("Borya")->Data != 0);
}

} // namespace
} // namespace qev::client
