// The XMPP connection against a server played in memory: the exact bytes of every stanza of a
// sign-in, the refusals that keep credentials off unencrypted connections, and the reactions to
// what the server sends.
#include "client/services/xmpp.h"
#include "common/base64.h"
#include "tests/client/services/xmpp_transport_stub.h"

#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace qev::client {
namespace {

using testing::StubTransport;
using testing::TransportScript;

// Plays the server's side of an XMPP connection in memory and compares what the client writes and
// reports with exact expectations. The fixture gives TXmpp a stub transport tied to a shared
// script: a test appends server text to it, CheckReply makes the client process that text, and the
// client's own writes collect in the same script. Client events go to a recorder that turns each
// into one line. Order matters, since an answer to a request must carry the id of a stanza the
// client has already written.
struct Heard : TXmppEvents {
  std::vector<std::string> events;
  void OnError(int code, const std::string& text) override {
    events.push_back("error " + std::to_string(code) + " " + text);
  }
  void OnLogin() override { events.push_back("login"); }
  void OnLogout(bool autoAuthorize) override {
    events.push_back(autoAuthorize ? "logout auto" : "logout");
  }
  void OnReadyState(TXMPPReadyState state) override {
    events.push_back("state " + std::to_string(state));
  }
  void OnReadyAuthd() override { events.push_back("authd"); }
  void OnReqOn(const std::string& id, const std::string& from, const std::string& msg,
               const std::string& type) override {
    events.push_back("reqon " + id + " " + from + " " + type + " [" + msg + "]");
  }
  void OnMessage(const TXmppMessage& message) override {
    std::string sent;
    if (message.Sent) {
      sent = " sent " + std::to_string(std::chrono::duration_cast<std::chrono::seconds>(
                                           message.Sent->time_since_epoch())
                                           .count());
    }
    events.push_back("message " + message.From + " [" + message.Body + "]" + sent);
  }
};

// The id S1 differs from T1 of the secured stream and S2 of the stream after authentication, so a
// test can tell whose id the client is using.
constexpr std::string_view Header =
    "<?xml version='1.0'?><stream:stream from='qevar.example' id='S1' "
    "xmlns='jabber:client' xmlns:stream='http://etherx.jabber.org/streams' version='1.0'>";
constexpr std::string_view TlsFeatures =
    "<stream:features><starttls xmlns='urn:ietf:params:xml:ns:xmpp-tls'><required/></starttls>"
    "</stream:features>";
// The header of the secured stream, which brings the stream id that the sign-in uses.
constexpr std::string_view TlsHeader = "<stream:stream from='qevar.example' id='T1'>";
constexpr std::string_view SaslFeatures =
    "<stream:features><mechanisms xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>"
    "<mechanism>SCRAM-SHA-1</mechanism></mechanisms></stream:features>";

class XmppTest : public ::testing::Test {
protected:
  XmppTest() {
    TXmppSetup setup;
    setup.Events = &heard;
    // The factory makes a new stub for a connection, but the stubs work on the fixture's one
    // script, so tests can prepare input and inspect output without holding the transport.
    setup.MakeTransport = [this] { return std::make_unique<StubTransport>(script); };
    xmpp = std::make_unique<TXmpp>(std::move(setup));
    xmpp->JabberID = "79001234567@qevar.example";
    xmpp->Password = "wind/7/42/ABC";
  }

  // Everything written since the last call, one stanza a line, CR LF removed.
  std::vector<std::string> Sent() {
    std::vector<std::string> lines;
    // The position in `taken` survives between calls. A call whose result is ignored therefore
    // serves to skip what was written so far, before the step under test.
    for (; taken < script.Written.size(); ++taken) {
      std::string line = script.Written[taken];
      EXPECT_TRUE(line.ends_with("\r\n")) << line;
      line.resize(line.size() - 2);
      lines.push_back(line);
    }
    return lines;
  }

  // Text joined in one call is there for the client in a single CheckReply, while separate calls
  // let it react in between. Tests choose between the two on purpose: text riding in behind a
  // proceed only makes sense in one call.
  void Receive(std::string_view text) {
    script.Inbound += text;
    xmpp->CheckReply();
  }

  // The id of the last stanza written that holds `part`.
  std::string LastIdOf(std::string_view part) {
    // Searches backwards through everything written, whatever Sent() has already taken. The
    // pattern is five characters long, so at + 5 is the first character of the id: id="00000001"
    // gives 00000001. Its leading blank keeps a jid="..." attribute from matching. Without a match
    // the id is empty.
    for (auto line = script.Written.rbegin(); line != script.Written.rend(); ++line) {
      size_t at = line->find(" id=\"");
      if (line->find(part) != std::string::npos && at != std::string::npos) {
        return line->substr(at + 5, line->find('"', at + 5) - at - 5);
      }
    }
    return {};
  }

  // Runs the sign-in up to the established session and roster.
  void SignIn() {
    // The steps cannot be merged into one text, because the answers to bind, session, disco#info
    // and roster need ids that exist only after the client has reacted to the step before.
    xmpp->Login();
    Receive(Header);
    Receive(TlsFeatures);
    Receive("<proceed xmlns='urn:ietf:params:xml:ns:xmpp-tls'/>");
    Receive(TlsHeader);
    Receive(SaslFeatures);
    Receive("<success xmlns='urn:ietf:params:xml:ns:xmpp-sasl'/>");
    Receive("<stream:stream from='qevar.example' id='S2'>");
    Receive("<stream:features><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'/></stream:features>");
    Receive("<iq type='result' id='" + LastIdOf("<bind") +
            "'><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'>"
            "<jid>79001234567@qevar.example/lib</jid></bind></iq>");
    Receive("<iq type='result' id='" + LastIdOf("<session") + "'/>");
    // The disco#items request stays unanswered here, so this answer alone has to bring the client
    // to its roster request, whose id is looked up next. The ping feature named in it is what
    // later allows keepalive pings.
    Receive("<iq type='result' from='qevar.example' id='" + LastIdOf("disco#info") +
            "'><query xmlns='http://jabber.org/protocol/disco#info'>"
            "<feature var='urn:xmpp:ping'/></query></iq>");
    Receive("<iq type='result' id='" + LastIdOf("jabber:iq:roster") +
            "'><query xmlns='jabber:iq:roster'>"
            "<item jid='ann@qevar.example' name='Ann' subscription='both'/></query></iq>");
  }

  // The order of these members matters. They are destroyed in reverse, so xmpp goes first, while
  // the script its transport works on and the recorder it reports to still exist.
  TransportScript script;
  Heard heard;
  std::unique_ptr<TXmpp> xmpp;
  size_t taken = 0;
};

TEST_F(XmppTest, SignInWritesEveryStanzaByteForByte) {
  xmpp->Login();
  EXPECT_EQ(Sent(), (std::vector<std::string>{
                        "<?xml version=\"1.0\"?>",
                        "<stream:stream to=\"qevar.example\"  xmlns=\"jabber:client\" "
                        "xmlns:stream=\"http://etherx.jabber.org/streams\"  version=\"1.0\">"}));
  Receive(std::string(Header) + std::string(TlsFeatures));
  EXPECT_EQ(xmpp->SessionID(), "S1");
  EXPECT_EQ(Sent(),
            std::vector<std::string>{"<starttls xmlns=\"urn:ietf:params:xml:ns:xmpp-tls\"/>"});
  Receive("<proceed xmlns='urn:ietf:params:xml:ns:xmpp-tls'/>");
  EXPECT_TRUE(script.TlsStarted);
  // The name given to TLS for the certificate is the domain part of JabberID.
  EXPECT_EQ(script.TlsServerName, "qevar.example");
  // The client opens its stream again after the handshake, this time without the XML declaration
  // it wrote at first.
  EXPECT_EQ(Sent(), (std::vector<std::string>{
                        "<stream:stream to=\"qevar.example\"  xmlns=\"jabber:client\" "
                        "xmlns:stream=\"http://etherx.jabber.org/streams\"  version=\"1.0\">"}));
  // A mechanisms list without PLAIN still gets PLAIN; the Base64 has no line breaks even when
  // it is longer than a MIME line. The stream id is the secured stream's.
  xmpp->Password = std::string(80, 'p');
  Receive(std::string(TlsHeader) + std::string(SaslFeatures));
  EXPECT_EQ(xmpp->SessionID(), "T1");
  // The payload is an empty first field, the JID and the password, separated by NUL bytes, with
  // "/" and the stream id appended to the password. The explicit length 1 is needed because "\0"
  // read as a C string would be empty. Here it makes 1 + 25 + 1 + 80 + 3 = 110 bytes, or 148
  // Base64 characters, well over the 76 of a MIME line.
  std::string plain = std::string("\0", 1) + "79001234567@qevar.example" + std::string("\0", 1) +
                      std::string(80, 'p') + "/T1";
  EXPECT_EQ(Sent(), std::vector<std::string>{
                        "<auth xmlns=\"urn:ietf:params:xml:ns:xmpp-sasl\" mechanism=\"PLAIN\" "
                        "xmlns:ga=\"http://www.google.com/talk/protocol/auth\" "
                        "ga:client-uses-full-bind-result=\"true\">" +
                        common::Base64Encode(plain) + "</auth>"});
  Receive("<success xmlns='urn:ietf:params:xml:ns:xmpp-sasl'/>");
  // The state is online as soon as authentication succeeds, before a resource is bound or a
  // session exists. The login event has to wait for the later steps.
  EXPECT_EQ(xmpp->ReadyState(), rsOnline);
  // Whatever the client wrote on the success is skipped here, not checked.
  Sent();
  Receive("<stream:stream from='qevar.example' id='S2'><stream:features>"
          "<bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'/></stream:features>");
  // IQ ids are one running count written with eight digits, starting at 1 for the bind. The
  // literal ids in the rest of this test follow from that count, so one more IQ anywhere shifts
  // all those behind it.
  EXPECT_EQ(Sent(), std::vector<std::string>{
                        "<iq type=\"set\" id=\"00000001\"><bind "
                        "xmlns=\"urn:ietf:params:xml:ns:xmpp-bind\"><resource>lib</resource>"
                        "</bind></iq>"});
  Receive("<iq type='result' id='00000001'><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'>"
          "<jid>79001234567@qevar.example/lib</jid></bind></iq>");
  EXPECT_EQ(xmpp->BoundJID(), "79001234567@qevar.example/lib");
  EXPECT_EQ(Sent(),
            std::vector<std::string>{"<iq type=\"set\" id=\"00000002\"><session "
                                     "xmlns=\"urn:ietf:params:xml:ns:xmpp-session\"/></iq>"});
  Receive("<iq type='result' id='00000002'/>");
  EXPECT_EQ(Sent(), (std::vector<std::string>{
                        "<iq type=\"get\" id=\"00000003\" to=\"qevar.example\"><query "
                        "xmlns=\"http://jabber.org/protocol/disco#items\"/></iq>",
                        "<iq type=\"get\" id=\"00000004\" to=\"qevar.example\"><query "
                        "xmlns=\"http://jabber.org/protocol/disco#info\"/></iq>"}));
  Receive("<iq type='result' from='qevar.example' id='00000003'>"
          "<query xmlns='http://jabber.org/protocol/disco#items'>"
          "<item jid='reqts.qevar.example'/></query></iq>");
  // The one item in the answer gets its own disco#info request, and the blocking list and the
  // roster are asked for in the same step.
  EXPECT_EQ(Sent(),
            (std::vector<std::string>{
                "<iq type=\"get\" id=\"00000005\" to=\"reqts.qevar.example\"><query "
                "xmlns=\"http://jabber.org/protocol/disco#info\"/></iq>",
                "<iq type=\"get\" id=\"00000006\"><blocklist "
                "xmlns=\"urn:xmpp:blocking\"/></iq>",
                "<iq type=\"get\" id=\"00000007\"><query xmlns=\"jabber:iq:roster\"/></iq>"}));
  Receive("<iq type='result' id='00000007'><query xmlns='jabber:iq:roster'/></iq>");
  // Requests 4, 5 and 6, the two disco#info queries and the blocking list, have no answer yet. The
  // sign-in counts as complete all the same, so a server that ignores them does not hold up the
  // login.
  EXPECT_EQ(heard.events, (std::vector<std::string>{"state 1", "state 3", "authd", "login"}));
  xmpp->SetPresence(psSite, "#", "Nick <&>");
  EXPECT_EQ(Sent(), std::vector<std::string>{
                        "<presence><show>none</show><status>#</status><nick "
                        "xmlns=\"http://jabber.org/protocol/nick\">Nick &lt;&amp;&gt;</nick>"
                        "</presence>"});
  // The returned number is the one in the stanza's id, 8 for 00000008, which lets a caller match
  // the later answer. Carriage returns in the text go out as they are; only the five markup
  // characters are escaped.
  EXPECT_EQ(xmpp->GetRequest("en\rinterf\ra<b>&'\""), 8u);
  EXPECT_EQ(Sent(), std::vector<std::string>{
                        "<iq to=\"qevar.example\" type=\"get\" id=\"00000008\"><reqts "
                        "xmlns=\"urn:xmpp:reqts\">en\rinterf\ra&lt;b&gt;&amp;&apos;&quot;"
                        "</reqts></iq>"});
  xmpp->blockRoster("x@qevar.example");
  xmpp->unblockRoster("x@qevar.example");
  xmpp->FriendPresenceProbe("x@qevar.example");
  EXPECT_TRUE(xmpp->SendChatMessage("x@qevar.example", "Ann <invites> you & me"));
  // A message without a recipient is refused, and no stanza for it appears in the list below.
  EXPECT_FALSE(xmpp->SendChatMessage("", "to nobody"));
  xmpp->SendPing();
  xmpp->Logout(false);
  // Chat messages have a count of their own, msg00001, so the IQ ids run on from 10 for the
  // unblock to 11 for the ping without a gap. Logout writes the unavailable presence before it
  // closes the stream.
  EXPECT_EQ(Sent(), (std::vector<std::string>{
                        "<iq type=\"set\" id=\"00000009\"><block xmlns=\"urn:xmpp:blocking\">"
                        "<item jid=\"x@qevar.example\"/></block></iq>",
                        "<iq type=\"set\" id=\"00000010\"><unblock xmlns=\"urn:xmpp:blocking\">"
                        "<item jid=\"x@qevar.example\"/></unblock></iq>",
                        "<presence to=\"x@qevar.example\" type=\"probe\"/>",
                        "<message to=\"x@qevar.example\" type=\"chat\" id=\"msg00001\"><body>Ann "
                        "&lt;invites&gt; you &amp; me</body></message>",
                        "<iq type=\"get\" id=\"00000011\"><ping xmlns=\"urn:xmpp:ping\"/></iq>",
                        "<presence type=\"unavailable\"/>", "</stream:stream>"}));
}

TEST_F(XmppTest, OnlyItsOwnSignInOverTlsSignsTheClientIn) {
  // What an impostor would go on with: a session, a push of session lines, a roster, a contact.
  const std::string rest =
      "<stream:features><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'/></stream:features>"
      "<iq type='result' id='00000001'/><iq type='result' id='00000002'/>"
      "<iq type='set' from='qevar.example' id='p'><reqts xmlns='urn:xmpp:reqts'>$sc$=9</reqts></iq>"
      "<iq type='result' id='00000003'><query xmlns='jabber:iq:roster'/></iq>"
      "<presence from='ann@qevar.example/lib'><show>chat</show></presence>";
  // Everything up to the proceed comes in one read, so the client has to answer the features and
  // start TLS while handling a single piece of text.
  const std::string plainStart = std::string(Header) + std::string(TlsFeatures) +
                                 "<proceed xmlns='urn:ietf:params:xml:ns:xmpp-tls'/>";
  const std::string success = "<success xmlns='urn:ietf:params:xml:ns:xmpp-sasl'/>";
  struct Case {
    const char* name;
    std::vector<std::string> reads; // each read of the socket
    const char* error;
    // Whether the handshake was started and whether a password stanza was written. The two differ
    // when TLS is up but the server claims success before the client has authenticated.
    bool tls;
    bool authSent;
  };
  const std::vector<Case> cases = {
      {"no STARTTLS offered",
       {std::string(Header) + std::string(SaslFeatures)},
       "encryption-required",
       false,
       false},
      {"proceed in another namespace",
       {std::string(Header) + std::string(TlsFeatures) + "<proceed xmlns='urn:example:other'/>"},
       "encryption-required",
       false,
       false},
      {"STARTTLS refused",
       {std::string(Header) + std::string(TlsFeatures) +
        "<failure xmlns='urn:ietf:params:xml:ns:xmpp-tls'/>"},
       "encryption-required",
       false,
       false},
      {"success without STARTTLS or auth",
       {std::string(Header) + success + rest},
       "encryption-required",
       false,
       false},
      {"success over TLS before the client authenticated",
       {plainStart, std::string(TlsHeader) + success + rest},
       "unexpected-success",
       true,
       false},
      {"a second success",
       {plainStart, std::string(TlsHeader) + std::string(SaslFeatures), success + success + rest},
       "unexpected-success",
       true,
       true},
  };
  for (const Case& c : cases) {
    // The cases share one TXmpp object, so this also shows that a refused pass leaves nothing
    // behind that disturbs the next Login. `taken` goes back to 0 together with the list of
    // written lines it indexes.
    script = {};
    heard.events.clear();
    taken = 0;
    xmpp->Login();
    for (const std::string& read : c.reads) {
      Receive(read);
    }
    bool authSent = false;
    for (const std::string& line : script.Written) {
      authSent = authSent || line.starts_with("<auth");
      // The forged text already answers ids 1 to 3. A client that went along with it would write a
      // bind or a presence, so neither may show up.
      EXPECT_EQ(line.find("<bind"), std::string::npos) << c.name;
      EXPECT_EQ(line.find("<presence"), std::string::npos) << c.name;
    }
    EXPECT_EQ(authSent, c.authSent) << c.name;
    EXPECT_EQ(script.TlsStarted, c.tls) << c.name;
    // State 3 appears only where the client had sent its auth, since its first success is then a
    // valid one. The last case thus reads: state 1, state 3, error 6 unexpected-success, state 0,
    // logout.
    std::vector<std::string> expected{"state 1"};
    if (c.authSent) {
      expected.push_back("state 3");
    }
    expected.push_back(std::string("error 6 ") + c.error);
    expected.push_back("state 0");
    expected.push_back("logout");
    EXPECT_EQ(heard.events, expected) << c.name;
    EXPECT_FALSE(xmpp->Connected()) << c.name;
    // The text behind the success carries a roster and a presence of ann; neither may have made an
    // entry.
    EXPECT_EQ(xmpp->RosterList().Count(), 0) << c.name;
  }
}

TEST_F(XmppTest, PlainTextBehindProceedIsNotRead) {
  xmpp->Login();
  Receive(std::string(Header) + std::string(TlsFeatures));
  Sent();
  // A stranger's header and features ride in behind the proceed, before the handshake.
  Receive("<proceed xmlns='urn:ietf:params:xml:ns:xmpp-tls'/>"
          "<stream:stream from='qevar.example' id='forged'>" +
          std::string(SaslFeatures));
  EXPECT_TRUE(script.TlsStarted);
  // An empty id shows two things: S1 was forgotten with the plain stream, and "forged" was not
  // taken in its place.
  EXPECT_EQ(xmpp->SessionID(), "");
  std::vector<std::string> sent = Sent();
  // Only the new stream header may go out. An auth stanza here would mean that the mechanisms sent
  // in plain text had been read.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(sent[0].starts_with("<stream:stream")) << sent[0];
  Receive(std::string(TlsHeader) + std::string(SaslFeatures));
  sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  // Cuts the Base64 out of the auth stanza: from behind the first '>', which ends the opening tag,
  // up to the closing tag. Decoded it must end in the id of the secured stream.
  std::string payload = sent[0].substr(sent[0].find('>') + 1);
  payload.resize(payload.size() - std::string_view("</auth>").size());
  EXPECT_TRUE(common::Base64Decode(payload).ends_with("/T1"));
}

TEST_F(XmppTest, CertificateRefusedEndsThePassAndSendsNothing) {
  script.TlsError = "certificate not accepted: hostname mismatch";
  xmpp->Login();
  Receive(std::string(Header) + std::string(TlsFeatures));
  Sent();
  Receive("<proceed xmlns='urn:ietf:params:xml:ns:xmpp-tls'/>");
  // A failed handshake ends the connection without another byte, not even a new stream header or a
  // closing tag.
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(heard.events, (std::vector<std::string>{
                              "state 1", "error 6 certificate not accepted: hostname mismatch",
                              "state 0", "logout"}));
}

TEST_F(XmppTest, WithoutStreamIdNoAuthIsSent) {
  xmpp->Login();
  Receive(std::string(Header) + std::string(TlsFeatures) +
          "<proceed xmlns='urn:ietf:params:xml:ns:xmpp-tls'/>");
  // The secured header has no id. The id is part of the password payload, so the client must hold
  // the auth back instead of sending one with an empty id or with S1 from the plain stream.
  Receive("<stream:stream from='qevar.example'>" + std::string(SaslFeatures));
  for (const std::string& line : script.Written) {
    EXPECT_EQ(line.find("<auth"), std::string::npos);
  }
}

TEST_F(XmppTest, ServerFailuresAreReportedWithTheirConditions) {
  xmpp->Login();
  Receive(std::string(Header) + std::string(TlsFeatures) +
          "<proceed xmlns='urn:ietf:params:xml:ns:xmpp-tls'/>");
  Receive(std::string(TlsHeader) + std::string(SaslFeatures));
  // The answer to the client's auth counts; a second failure answers nothing.
  Receive("<failure xmlns='urn:ietf:params:xml:ns:xmpp-sasl'><not-authorized/></failure>"
          "<failure xmlns='urn:ietf:params:xml:ns:xmpp-sasl'/>"
          "<stream:error><conflict xmlns='urn:ietf:params:xml:ns:xmpp-streams'/></stream:error>"
          "<stream:error/>");
  // A refused authentication is code 4 and a stream error code 3, followed by the name of the
  // condition element, or "unknown" when there is none. None of them brings a state change or a
  // logout event by itself.
  EXPECT_EQ(heard.events, (std::vector<std::string>{"state 1", "error 4 not-authorized",
                                                    "error 3 conflict", "error 3 unknown"}));
}

TEST_F(XmppTest, StanzaIdsStayUniqueAcrossStreams) {
  SignIn();
  uint64_t first = xmpp->GetRequest("one");
  xmpp->Logout(true);
  taken = script.Written.size();
  SignIn();
  // The second sign-in writes several IQs before this request, so the number must have grown by
  // more than one. A count that restarted with the stream would give the same number again.
  EXPECT_GT(xmpp->GetRequest("two"), first + 1);
  std::vector<std::string> ids;
  for (const std::string& line : script.Written) {
    if (size_t at = line.find(" id=\""); at != std::string::npos) {
      ids.push_back(line.substr(at + 5, line.find('"', at + 5) - at - 5));
    }
  }
  // Written holds the lines of both streams, as the script is not reset in between. Sorting puts
  // equal ids next to each other, where adjacent_find sees them.
  std::vector<std::string> sorted = ids;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end())
      << ::testing::PrintToString(ids);
}

TEST_F(XmppTest, OnlyTheAnswersToItsOwnBindAndSessionEstablishTheSession) {
  xmpp->Login();
  Receive(std::string(Header) + std::string(TlsFeatures) +
          "<proceed xmlns='urn:ietf:params:xml:ns:xmpp-tls'/>");
  Receive(std::string(TlsHeader) + std::string(SaslFeatures) +
          "<success xmlns='urn:ietf:params:xml:ns:xmpp-sasl'/>");
  Receive("<stream:stream from='qevar.example' id='S2'><stream:features>"
          "<bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'/></stream:features>");
  std::string bind = LastIdOf("<bind");
  Sent();
  // Another IQ before the bind result, and a late reply from the service, which is delivered.
  Receive("<iq type='result' id='77'/>"
          "<iq type='result' from='qevar.example' id='00000042'>"
          "<reqts xmlns='urn:xmpp:reqts'>late</reqts></iq>");
  // An IQ result with a foreign id must not pass for the bind result; otherwise the client would
  // already have asked for its session here.
  EXPECT_TRUE(Sent().empty());
  EXPECT_FALSE(xmpp->SessionEstablished());
  Receive("<iq type='result' id='" + bind +
          "'><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'>"
          "<jid>79001234567@qevar.example/lib</jid></bind></iq>");
  // The bind result a second time, while the session request is open. Only the id of that request
  // may establish the session.
  Receive("<iq type='result' id='" + bind + "'/>");
  EXPECT_FALSE(xmpp->SessionEstablished());
  Receive("<iq type='result' id='" + LastIdOf("<session") + "'/>");
  EXPECT_TRUE(xmpp->SessionEstablished());
  EXPECT_EQ(heard.events, (std::vector<std::string>{"state 1", "state 3",
                                                    "reqon 00000042 qevar.example result [late]"}));
}

TEST_F(XmppTest, IqsFromTheServer) {
  SignIn();
  Sent();
  heard.events.clear();
  Receive("<iq type='get' from='qevar.example' to='me@qevar.example/lib' id='p1'>"
          "<ping xmlns='urn:xmpp:ping'/></iq>"
          "<iq type='get' from='qevar.example' id='u1'><unknown xmlns='urn:x'/></iq>"
          "<iq type='set' from='qevar.example' id='push1'>"
          "<reqts xmlns='urn:xmpp:reqts'>line &lt;1&gt; &amp; more</reqts></iq>"
          "<iq type='result' from='QEVAR.example/service' id='00000009'>"
          "<reqts xmlns='urn:xmpp:reqts'>ok</reqts></iq>"
          "<iq type='error' id='00000010'><reqts xmlns='urn:xmpp:reqts'>x</reqts></iq>"
          "<iq type='set' id='blocklist-push'><block xmlns='urn:xmpp:blocking'>"
          "<item jid='Bad@qevar.example'/></block></iq>");
  // Only the ping is answered, with the sender and recipient of the request swapped. The unknown
  // query, the pushed sets and the results get no reply.
  EXPECT_EQ(Sent(), std::vector<std::string>{
                        "<iq from=\"me@qevar.example/lib\" to=\"qevar.example\" id=\"p1\" "
                        "type=\"result\"/>"});
  // The sender is compared by domain, without regard to case or resource, so QEVAR.example/service
  // passes and is reported as it was written. The reqts element of the error IQ is not delivered.
  EXPECT_EQ(heard.events,
            (std::vector<std::string>{"reqon push1 qevar.example set [line <1> & more]",
                                      "reqon 00000009 QEVAR.example/service result [ok]"}));
  // The push has no sender and counts as the server's own. "Bad" was not in the roster, so
  // blocking it creates the entry under its lower-case key.
  TRoster* bad = xmpp->FindRoster("bad", false);
  ASSERT_NE(bad, nullptr);
  EXPECT_TRUE(bad->Blocked());
}

TEST_F(XmppTest, RequestStanzasOfOtherSendersAreDropped) {
  SignIn();
  heard.events.clear();
  // Near misses of the server's address: an empty one, other accounts, another resource of the own
  // account, a subdomain, the domain as a prefix, as a resource, and behind an empty node name.
  for (const char* from :
       {"", "other@qevar.example/lib", "79001234567@qevar.example/web", "reqts.qevar.example",
        "qevar.example.evil", "evil.example/qevar.example", "@qevar.example"}) {
    Receive(std::string("<iq type='set' from='") + from +
            "' id='x'><reqts xmlns='urn:xmpp:reqts'>$sc$=9</reqts></iq>"
            "<iq type='result' from='" +
            from + "' id='00000008'><reqts xmlns='urn:xmpp:reqts'>forged</reqts></iq>");
  }
  EXPECT_EQ(heard.events, std::vector<std::string>{});
  // The roster and the blocking list are the account's own: another sender changes neither.
  Receive("<iq type='set' from='other@qevar.example' id='r'><query xmlns='jabber:iq:roster'>"
          "<item jid='mallory@qevar.example' subscription='both'/></query></iq>"
          "<iq type='set' from='other@qevar.example' id='b'><block xmlns='urn:xmpp:blocking'>"
          "<item jid='ann@qevar.example'/></block></iq>");
  EXPECT_EQ(xmpp->FindRoster("mallory", false), nullptr);
  ASSERT_NE(xmpp->FindRoster("ann", false), nullptr);
  EXPECT_FALSE(xmpp->FindRoster("ann", false)->Blocked());
  // The account's own bare address may change the blocking list, although reqts stanzas are taken
  // from the server's domain alone.
  Receive("<iq type='set' from='79001234567@qevar.example' id='b2'><block "
          "xmlns='urn:xmpp:blocking'><item jid='ann@qevar.example'/></block></iq>");
  EXPECT_TRUE(xmpp->FindRoster("ann", false)->Blocked());
}

TEST_F(XmppTest, KeepaliveReportsAPingAnsweredWithAnError) {
  SignIn();
  xmpp->SetPresence(psChat, "#", "");
  xmpp->PeriodicallyPerform();
  std::string ping = xmpp->LastPing();
  ASSERT_FALSE(ping.empty());
  Receive("<iq type='error' id='" + ping + "'/>");
  // An error answer does not clear the outstanding ping. The next round finds it still open and
  // reports a timeout with code 114.
  EXPECT_EQ(xmpp->LastPing(), ping);
  heard.events.clear();
  xmpp->PeriodicallyPerform();
  EXPECT_EQ(heard.events, std::vector<std::string>{"error 114 ping-timeout"});
  xmpp->PeriodicallyPerform();
  // After the report a ping can be outstanding again, and a plain result with its id clears it.
  Receive("<iq type='result' id='" + xmpp->LastPing() + "'/>");
  EXPECT_EQ(xmpp->LastPing(), "");
}

TEST_F(XmppTest, ServerWithoutPingFeatureIsNeverPinged) {
  xmpp->Login();
  Receive(std::string(Header) + std::string(TlsFeatures) +
          "<proceed xmlns='urn:ietf:params:xml:ns:xmpp-tls'/>");
  Receive(std::string(TlsHeader) + std::string(SaslFeatures) +
          "<success xmlns='urn:ietf:params:xml:ns:xmpp-sasl'/>"
          "<stream:features><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'/></stream:features>"
          "<iq type='result' id='00000001'/>");
  xmpp->SetPresence(psChat, "#", "");
  Sent();
  // One round would be enough to send a ping, but only a following one could report it as
  // unanswered, so several are run to rule out both.
  for (int i = 0; i < 3; ++i) {
    xmpp->PeriodicallyPerform();
  }
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(std::count(heard.events.begin(), heard.events.end(), "error 114 ping-timeout"), 0);
}

TEST_F(XmppTest, OwnAccountGoingUnavailableEndsTheSession) {
  SignIn();
  // The client is bound as /lib, so /web going away is another device of the same account. It must
  // neither end the session nor put the own account into the roster.
  Receive("<presence from='79001234567@qevar.example/web' type='unavailable'/>");
  EXPECT_TRUE(xmpp->Connected());
  EXPECT_EQ(xmpp->RosterList().Find("79001234567"), nullptr);
  Receive("<presence from='79001234567@qevar.example/lib' type='unavailable'/>");
  EXPECT_FALSE(xmpp->Connected());
  EXPECT_EQ(xmpp->ReadyState(), rsOffline);
}

TEST_F(XmppTest, PresenceOfContacts) {
  SignIn();
  Receive("<presence from='Ann@qevar.example/lib'><show>dnd</show><status>busy</status>"
          "<nick xmlns='http://jabber.org/protocol/nick'>Annie</nick></presence>");
  TRoster* ann = xmpp->FindRoster("ann", false);
  ASSERT_NE(ann, nullptr);
  EXPECT_EQ(ann->Presence(), psDnd);
  EXPECT_EQ(ann->Status(), "busy");
  // The nick in the presence replaces the name "Ann" that the roster gave.
  EXPECT_EQ(ann->Name(), "Annie");
  EXPECT_EQ(ann->Resource(), "lib");
  Receive("<presence from='ann@qevar.example/lib'><status>idle</status></presence>");
  // A presence without a show element leaves the earlier one standing, while the unknown value
  // "online" below sets the contact to offline.
  EXPECT_EQ(ann->Presence(), psDnd);
  Receive("<presence from='ann@qevar.example/lib'><show>online</show></presence>");
  EXPECT_EQ(ann->Presence(), psOffline);
  Receive("<presence from='new@qevar.example' type='subscribe'/>");
  // A subscription request from someone not in the roster creates the entry, with csFrom as its
  // subscription.
  ASSERT_NE(xmpp->FindRoster("new", false), nullptr);
  EXPECT_EQ(xmpp->FindRoster("new", false)->Subscribe(), csFrom);
}

TEST_F(XmppTest, FailedConnectLogsOutWithoutAnError) {
  script.ConnectError = "refused";
  xmpp->Login();
  // The logout is the automatic kind here, unlike after a refused sign-in, and there is no "state
  // 0" event although the state is offline.
  EXPECT_EQ(heard.events, (std::vector<std::string>{"state 1", "logout auto"}));
  EXPECT_EQ(xmpp->ReadyState(), rsOffline);
}

TEST_F(XmppTest, ServerClosingTheConnectionIsADisconnection) {
  SignIn();
  heard.events.clear();
  script.Closed = true;
  xmpp->CheckReply();
  // The second call shows that reading again from a closed connection stays silent as well.
  xmpp->CheckReply();
  EXPECT_EQ(heard.events, std::vector<std::string>{});
  EXPECT_EQ(xmpp->ReadyState(), rsOnline); // the session thread notices and reports it
}

// Chat messages reach the session with their sender, their text made safe to speak and, for one
// the server held back, when it was sent; everything else a message stanza can be is dropped here.
TEST_F(XmppTest, OnlyChatMessagesWithSomethingToTellAreHeard) {
  const std::string from = "from='ann@qevar.example/lib'";
  const std::string invitation = "<body>Ann invites you to play Thirty, room 3</body>";
  struct Case {
    const char* what;
    std::string stanza;
    // The events expected for the stanza; an empty list means that it must be dropped without a
    // trace.
    std::vector<std::string> heard;
  } cases[] = {
      {"a chat message",
       "<message " + from + " type='chat' id='msg00001'>" + invitation + "</message>",
       {"message ann@qevar.example/lib [Ann invites you to play Thirty, room 3]"}},
      {"a chat message without a body (the other side typing)",
       "<message " + from +
           " type='chat'><composing xmlns='http://jabber.org/protocol/chatstates'/>"
           "</message>",
       {}},
      {"an empty body", "<message " + from + " type='chat'><body/></message>", {}},
      {"a body of control characters and blanks",
       "<message " + from + " type='chat'><body>&#9;\x01\x7f \n &#13;</body></message>",
       {}},
      {"a normal message", "<message " + from + " type='normal'>" + invitation + "</message>", {}},
      {"a message without a type", "<message " + from + ">" + invitation + "</message>", {}},
      {"a headline", "<message " + from + " type='headline'>" + invitation + "</message>", {}},
      {"a group chat line",
       "<message " + from + " type='groupchat'>" + invitation + "</message>",
       {}},
      // The server bounces one's own invitation to a friend who went offline, body and all.
      {"an error bounce",
       "<message from='bob@qevar.example' type='error'>" + invitation +
           "<error type='cancel'><service-unavailable "
           "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></message>",
       {}},
      {"a message the server delivers late",
       "<message " + from + " type='chat'>" + invitation +
           "<delay xmlns='urn:xmpp:delay' from='qevar.example' stamp='2026-12-16T23:00:05Z'/>"
           "</message>",
       {"message ann@qevar.example/lib [Ann invites you to play Thirty, room 3] sent 1797462005"}},
      {"a late message with the older stamp",
       "<message " + from + " type='chat'>" + invitation +
           "<x xmlns='jabber:x:delay' stamp='20261216T23:00:05'/></message>",
       {"message ann@qevar.example/lib [Ann invites you to play Thirty, room 3] sent 1797462005"}},
      {"a stamp that is not a time",
       "<message " + from + " type='chat'>" + invitation +
           "<delay xmlns='urn:xmpp:delay' stamp='yesterday'/></message>",
       {"message ann@qevar.example/lib [Ann invites you to play Thirty, room 3]"}},
      {"markup and lines in the text",
       "<message " + from +
           " type='chat'><body>  Ann &lt;3\n\n you &amp; <![CDATA[<me>]]>  "
           "</body></message>",
       {"message ann@qevar.example/lib [Ann <3 you & <me>]"}},
  };
  // One session serves the whole table, so a stanza that broke the stream or ended the session
  // would also fail the cases behind it. The state check in the loop names the one at fault.
  SignIn();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    heard.events.clear();
    Receive(c.stanza);
    EXPECT_EQ(heard.events, c.heard);
    EXPECT_EQ(xmpp->ReadyState(), rsOnline);
  }
}

// A body far over the limit is cut where a character ends, and the user is told it was cut.
TEST_F(XmppTest, AnOversizeChatMessageIsCut) {
  SignIn();
  heard.events.clear();
  std::string body;
  // 2000 characters of two bytes each are 4000 bytes. The limit counts characters, not bytes, so
  // the expected text below has MaxMessageLength of them, twice as many bytes, and then the
  // ellipsis.
  for (int i = 0; i < 2000; ++i)
    body += "\xC3\xA9"; // é
  Receive("<message from='ann@qevar.example/lib' type='chat'><body>" + body + "</body></message>");
  ASSERT_EQ(heard.events.size(), 1u);
  std::string expected;
  for (size_t i = 0; i < MaxMessageLength; ++i)
    expected += "\xC3\xA9";
  EXPECT_EQ(heard.events[0], "message ann@qevar.example/lib [" + expected + "\xE2\x80\xA6]");
}

// Before the client has signed in over the secured stream, a message is not heard.
TEST_F(XmppTest, AChatMessageBeforeTheSignInIsNotHeard) {
  xmpp->Login();
  Receive(Header);
  Receive("<message from='ann@qevar.example/lib' type='chat'><body>hello</body></message>");
  // Only message events are counted, since the Login itself already logs other events that do not
  // matter here.
  EXPECT_EQ(std::count_if(heard.events.begin(), heard.events.end(),
                          [](const std::string& e) { return e.starts_with("message"); }),
            0);
}

} // namespace
} // namespace qev::client
