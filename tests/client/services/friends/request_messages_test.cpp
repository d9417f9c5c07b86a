// Friends' chat messages (a friend's invitation to a room) against a server played in memory:
// who may make the client speak, by which name, and what a message that cannot be read does.
#include "tests/client/services/session_fixture.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace qev::client {
namespace {

using testing::SessionTest;

std::string RosterItem(const std::string& jid, const std::string& name, const std::string& sub) {
  return "<item jid='" + jid + "@qevar.example' name='" + name + "' subscription='" + sub + "'/>";
}

std::string Chat(const std::string& from, const std::string& body,
                 const std::string& type = "chat") {
  return "<message from='" + from + "' type='" + type + "' id='msg00001'><body>" + body +
         "</body></message>";
}

class FriendMessageTest : public SessionTest {
protected:
  FriendMessageTest() {
    rosterItems =
        RosterItem("79001112233", "Anna", "both") + RosterItem("79002223344", "", "both") +
        RosterItem("79003334455", "Boris", "from") + RosterItem("79004445566", "Cyril", "to") +
        RosterItem("79005556677", "Dora", "both") +
        // The user himself, as a roster may hold him.
        RosterItem("79001234567", "Me", "both");
  }
  void Push(const std::string& stanzas) {
    script.Inbound += stanzas;
    RunUntil([&] { return script.Inbound.empty(); });
    session->RunPass();
  }
  std::vector<std::string> Told() {
    std::vector<std::string> told;
    for (const std::u16string& text : host.messages)
      told.push_back(common::Utf16ToUtf8(text));
    host.messages.clear();
    return told;
  }
};

TEST_F(FriendMessageTest, OnlyFriendsAreHeardByTheirNames) {
  SignIn();
  // Dora is blocked.
  Push("<iq type='set' id='push1'><block xmlns='urn:xmpp:blocking'>"
       "<item jid='79005556677@qevar.example'/></block></iq>");
  const std::string text = "Anna invites you to play Thirty, room 3";
  struct Case {
    const char* who;
    std::string stanza;
    std::vector<std::string> told;
  } cases[] = {
      {"a friend", Chat("79001112233@qevar.example/lib", text), {"Anna: " + text}},
      {"a friend from another resource, the address in capitals",
       Chat("79001112233@QEVAR.example/web", text),
       {"Anna: " + text}},
      {"a friend without a name",
       Chat("79002223344@qevar.example/lib", "hello"),
       {"79002223344: hello"}},
      {"a friend's late message",
       "<message from='79001112233@qevar.example/lib' type='chat'><body>" + text +
           "</body><delay xmlns='urn:xmpp:delay' stamp='2026-12-16T23:00:05Z'/></message>",
       {"Anna: " + text}},
      {"a stranger", Chat("79009999999@qevar.example/lib", text), {}},
      {"one who asked to be a friend", Chat("79003334455@qevar.example/lib", text), {}},
      {"one the user asked", Chat("79004445566@qevar.example/lib", text), {}},
      {"a blocked friend", Chat("79005556677@qevar.example/lib", text), {}},
      {"the user himself", Chat("79001234567@qevar.example/web", text), {}},
      {"a friend's number at another server", Chat("79001112233@elsewhere.example/lib", text), {}},
      {"a friend's number without a server", Chat("79001112233", text), {}},
      {"the server", Chat("qevar.example", text), {}},
      {"no sender", "<message type='chat'><body>" + text + "</body></message>", {}},
      {"a friend's error bounce", Chat("79001112233@qevar.example/lib", text, "error"), {}},
      {"a friend's group chat line", Chat("79001112233@qevar.example/lib", text, "groupchat"), {}},
      {"a friend's empty message", Chat("79001112233@qevar.example/lib", " \n "), {}},
  };
  for (const Case& c : cases) {
    Push(c.stanza);
    EXPECT_EQ(Told(), c.told) << c.who;
  }
  EXPECT_TRUE(session->SessionReady());
}

// A name the friend chose is told as words too: no line breaks or control characters of his.
TEST_F(FriendMessageTest, AFriendsNameIsCleanedLikeHisText) {
  SignIn();
  Push("<presence from='79001112233@qevar.example/lib'><show>chat</show>"
       "<nick xmlns='http://jabber.org/protocol/nick'>An&#10;na\x01</nick></presence>");
  Push(Chat("79001112233@qevar.example/lib", "hi"));
  EXPECT_EQ(Told(), (std::vector<std::string>{"An na: hi"}));
}

// A text with markup in it is escaped by every client and server; markup that does not close is
// a stream out of step. Nothing of it is told, the keepalive finds the stream lost, and the
// session signs in again without bothering the user; a friend's next message is heard.
TEST_F(FriendMessageTest, AMessageThatIsNotXmlIsNotToldAndTheSessionRecovers) {
  SignIn();
  host.seen.clear();
  Push("<message from='79001112233@qevar.example/lib' type='chat'><body>a<b</body></message>");
  EXPECT_EQ(Told(), std::vector<std::string>{});
  RunUntil([&] { return !session->SessionReady(); }, 2000);
  RunUntil([&] { return session->SessionReady(); }, 2000);
  ASSERT_TRUE(session->SessionReady());
  Push(Chat("79001112233@qevar.example/lib", "still there"));
  EXPECT_EQ(Told(), (std::vector<std::string>{"Anna: still there"}));
  for (const std::string& met : host.seen)
    EXPECT_FALSE(met.starts_with("box")) << met;
}

} // namespace
} // namespace qev::client
