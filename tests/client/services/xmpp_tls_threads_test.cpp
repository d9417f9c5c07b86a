// The connection over real sockets and TLS against the scripted peer on loopback: STARTTLS with
// the certificate checked against the service domain, TLS 1.2 only, and stanzas torn at any byte.
#include "client/services/xmpp.h"
#include "common/base64.h"
#include "sim/service/sim_service.h"

#include <csignal>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace qev::client {
namespace {

// Drives a real client connection on the test's thread while a scripted peer plays the server on
// loopback. The peer's script is a lambda that fills a local variable by reference, so a test
// looks at that variable after peer.Wait() has returned. The fixture tests follow one order: serve
// the script, start the connection, poll until a reply or an error is heard, end the connection,
// wait for the peer, then check. What the connection reports through its events is collected here
// as text and compared whole or by prefix. The last test goes below the connection and uses the
// TLS transport directly.
struct Heard : TXmppEvents {
  std::vector<std::string> errors;
  std::vector<std::string> replies;
  void OnError(int code, const std::string& text) override {
    errors.push_back(std::to_string(code) + " " + text);
  }
  void OnReqOn(const std::string& id, const std::string&, const std::string& msg,
               const std::string&) override {
    replies.push_back(id + " " + msg);
  }
};

constexpr std::string_view Header =
    "<?xml version='1.0'?><stream:stream from='qevar.example' id='SID7' "
    "xmlns='jabber:client' xmlns:stream='http://etherx.jabber.org/streams' version='1.0'>";
constexpr std::string_view TlsFeatures =
    "<stream:features><starttls xmlns='urn:ietf:params:xml:ns:xmpp-tls'><required/></starttls>"
    "</stream:features>";

class XmppTlsTest : public ::testing::Test {
protected:
  // The trusted authority is passed apart from the peer's own certificates, so a test can have the
  // client trust an authority that did not sign what the peer presents.
  void Start(const sim::TestCertificates& trusted, uint16_t port) {
    TXmppSetup setup;
    setup.Events = &heard;
    // The authority's PEM text is copied into the lambda, so making a transport does not depend on
    // how long the caller's certificates live.
    setup.MakeTransport = [ca = trusted.CaPem] {
      return platform::CreateTlsTransport(platform::TlsOptions{ca});
    };
    xmpp = std::make_unique<TXmpp>(std::move(setup));
    xmpp->JabberID = "79001234567@qevar.example";
    xmpp->Password = "pw";
    xmpp->IP = "127.0.0.1";
    xmpp->Port = std::to_string(port);
    xmpp->Login();
  }

  // Polls the connection until `done` holds or the connection ends; waits are for the socket.
  template <class Done> void RunUntil(Done done) {
    // At most 400 passes of a 50 ms wait, about 20 seconds. Running out of passes is not a failure
    // here, so the caller has to check what was heard.
    for (int pass = 0; pass < 400 && !done() && xmpp->Connected(); ++pass) {
      xmpp->WaitReadable(std::chrono::milliseconds(50));
      xmpp->CheckReply();
    }
  }

  // Declared before the connection, which holds a pointer to it, so it is destroyed after the
  // connection.
  Heard heard;
  std::unique_ptr<TXmpp> xmpp;
};

TEST_F(XmppTlsTest, SignsInOverTls12AndReadsTornStanzas) {
  sim::TestCertificates certs = sim::MakeTestCertificates("qevar.example");
  sim::ScriptedPeer peer(certs);
  std::string auth;
  peer.Serve([&](sim::PeerConnection& client) {
    client.ReadUntil("version=\"1.0\">");
    client.Send(std::string(Header) + std::string(TlsFeatures));
    client.ReadUntil("/>");
    client.Send("<proceed xmlns='urn:ietf:params:xml:ns:xmpp-tls'/>");
    if (!client.StartTls(sim::PeerTls::Tls12)) {
      return;
    }
    client.ReadUntil("version=\"1.0\">");
    client.Send("<stream:stream from='qevar.example' id='SID7'><stream:features><mechanisms "
                "xmlns='urn:ietf:params:xml:ns:xmpp-sasl'><mechanism>PLAIN</mechanism>"
                "</mechanisms></stream:features>");
    auth = client.ReadUntil("</auth>");
    // Only the bare minimum of a sign-in, then a reply torn at every byte.
    client.Send("<success xmlns='urn:ietf:params:xml:ns:xmpp-sasl'/>");
    std::string reply = "<iq type='result' id='00000042' from='qevar.example'>"
                        "<reqts xmlns='urn:xmpp:reqts'>a &amp; b</reqts></iq>";
    // Each byte goes in a send of its own, so a read can end inside a tag or inside "&amp;". The
    // reply must still arrive once, decoded to "a & b".
    for (char c : reply) {
      client.Send(std::string_view(&c, 1));
    }
    // Waiting for text that does not come keeps the peer's side open while the client reads. The
    // client's Logout ends the wait.
    client.ReadUntil("never sent");
  });
  Start(certs, peer.Port());
  RunUntil([&] { return !heard.replies.empty(); });
  xmpp->Logout(true);
  peer.Wait();
  EXPECT_EQ(heard.errors, std::vector<std::string>{});
  EXPECT_EQ(heard.replies, std::vector<std::string>{"00000042 a & b"});
  size_t open = auth.find('>');
  ASSERT_NE(open, std::string::npos) << auth;
  // Takes what lies between the first '>' and the closing "</auth>" of 7 characters. For
  // "<auth>QQ==</auth>" the '>' is at 5 and the size is 17, so 17 - 5 - 1 - 7 = 4 characters are
  // kept.
  std::string payload = auth.substr(open + 1, auth.size() - open - 1 - 7);
  // The NUL separators are built with an explicit length, because a plain "\0" literal would give
  // an empty string. The password is followed by "/" and the stream id from the peer's header.
  EXPECT_EQ(common::Base64Decode(payload),
            std::string("\0", 1) + "79001234567@qevar.example" + std::string("\0", 1) + "pw/SID7");
}

TEST_F(XmppTlsTest, RefusedHandshakesSendNoCredentials) {
  struct Case {
    const char* name;
    const char* certifiedName;
    bool trustTheAuthority;
    sim::PeerTls version;
  };
  const std::vector<Case> cases = {
      {"certificate of another domain", "other.example", true, sim::PeerTls::Tls12},
      {"authority not trusted", "qevar.example", false, sim::PeerTls::Tls12},
      {"server insists on TLS 1.3", "qevar.example", true, sim::PeerTls::Tls13Only},
  };
  for (const Case& c : cases) {
    heard = {};
    sim::TestCertificates certs = sim::MakeTestCertificates(c.certifiedName);
    // The untrusted case makes a second set for the same name, so the domain matches and only the
    // authority differs.
    sim::TestCertificates trusted =
        c.trustTheAuthority ? certs : sim::MakeTestCertificates(c.certifiedName);
    sim::ScriptedPeer peer(certs);
    // This text stays when the peer's handshake fails. It does not contain "auth", so the last
    // check holds both then and when the handshake completes but nothing is sent.
    std::string afterTls = "(not reached)";
    peer.Serve([&](sim::PeerConnection& client) {
      client.ReadUntil("version=\"1.0\">");
      client.Send(std::string(Header) + std::string(TlsFeatures));
      client.ReadUntil("/>");
      client.Send("<proceed xmlns='urn:ietf:params:xml:ns:xmpp-tls'/>");
      if (client.StartTls(c.version)) {
        afterTls = client.ReadUntil("never sent");
      }
    });
    Start(trusted, peer.Port());
    RunUntil([&] { return !heard.errors.empty(); });
    // The connection goes before the wait, since the peer may still be reading in its script and
    // would otherwise have nothing to end it.
    xmpp.reset();
    peer.Wait();
    ASSERT_EQ(heard.errors.size(), 1u) << c.name;
    EXPECT_TRUE(heard.errors[0].starts_with(std::to_string(UntrustedServerError) + " "))
        << c.name << ": " << heard.errors[0];
    EXPECT_EQ(afterTls.find("auth"), std::string::npos) << c.name;
  }
}

} // namespace
} // namespace qev::client

namespace qev::client {
namespace {

TEST(TlsTransport, AServerThatGoesWhileTheClientWritesEndsTheConnectionNotTheProgram) {
  sim::TestCertificates certs = sim::MakeTestCertificates("qevar.example");
  sim::ScriptedPeer peer(certs);
  peer.Serve([](sim::PeerConnection& client) {
    client.ReadUntil("go\r\n");
    client.Send("<proceed/>");
    if (client.StartTls(sim::PeerTls::Tls12)) {
      client.ReadUntil("x");
    }
    client.Close();
  });
  // The default action of SIGPIPE ends the process, as in a host program that keeps it.
  void (*before)(int) = std::signal(SIGPIPE, SIG_DFL);
  std::unique_ptr<platform::ByteTransport> transport =
      platform::CreateTlsTransport(platform::TlsOptions{certs.CaPem});
  ASSERT_EQ(transport->Connect("127.0.0.1", peer.Port(), std::chrono::seconds(5)), "");
  ASSERT_EQ(transport->Write("go\r\n"), "");
  std::string proceed;
  // The answer may arrive in pieces, and Read adds to the text, so the search covers everything
  // received so far. TLS starts after the whole element has been read.
  while (proceed.find("<proceed/>") == std::string::npos && transport->Connected()) {
    transport->WaitReadable(std::chrono::milliseconds(100));
    transport->Read(proceed);
  }
  ASSERT_EQ(transport->StartTls("qevar.example"), "");
  std::string error;
  const std::string chunk(64 * 1024, 'x');
  // The first writes may succeed into socket buffers after the peer has closed, so writing goes on
  // until one fails, up to 1000 chunks of 64 KiB, or 62.5 MiB.
  for (int i = 0; i < 1000 && error.empty(); ++i) {
    error = transport->Write(chunk);
  }
  peer.Wait();
  std::signal(SIGPIPE, before);
  EXPECT_NE(error, "");
  EXPECT_FALSE(transport->Connected());
}

} // namespace
} // namespace qev::client
