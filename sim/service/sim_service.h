// A scripted XMPP peer on loopback: it accepts one connection and plays what the test script
// says, including what a real server will not do on demand (no STARTTLS, a wrong certificate,
// stanzas torn at any byte, TLS versions the client refuses). Test code only.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

namespace qev::sim {

// A listening socket on a free port of loopback, and that port; throws when there is none.
int ListenOnLoopback(uint16_t& port);

// A test authority and a server certificate it signed for the given names (PEM texts).
struct TestCertificates {
  std::string CaPem;
  std::string CertPem;
  std::string KeyPem;
};
TestCertificates MakeTestCertificates(std::string_view dnsName,
                                      std::string_view alsoNamed = {});

enum class PeerTls { Tls12, Tls13Only };

// The server side of one accepted connection; every call blocks at most its time-out.
class PeerConnection {
public:
  virtual ~PeerConnection() = default;
  // Reads until the text holds `marker`; returns all read so far (empty after a time-out or the
  // client's close). What follows the marker is kept for the next read.
  virtual std::string ReadUntil(std::string_view marker) = 0;
  virtual void Send(std::string_view bytes) = 0;
  // Server side of the TLS handshake; false when the client gave up.
  virtual bool StartTls(PeerTls version) = 0;
  virtual void Close() = 0;
};

class ScriptedPeer {
public:
  explicit ScriptedPeer(TestCertificates certificates);
  ~ScriptedPeer(); // waits for the script to end
  ScriptedPeer(const ScriptedPeer&) = delete;
  ScriptedPeer& operator=(const ScriptedPeer&) = delete;

  uint16_t Port() const { return fPort; }
  // Accepts the next connection on the peer's own thread and runs the script on it.
  void Serve(std::function<void(PeerConnection&)> script);
  // Accepts one connection after the other until the peer goes, running the script on each
  // with its number (from 0); a client that reconnects meets it again.
  void ServeEach(std::function<void(PeerConnection&, int)> script);
  void Wait();

private:
  TestCertificates fCertificates;
  int fListener = -1;
  uint16_t fPort = 0;
  std::thread fThread;
  std::atomic<bool> fStop{false};
};

} // namespace qev::sim

namespace qev::sim {

// How the standard service session behaves; every hook runs on the peer's thread.
struct ServiceBehaviour {
  std::string Domain = "qevar.example";
  PeerTls Tls = PeerTls::Tls12;
  // The SASL PLAIN payload, decoded; false refuses it with "not-authorized".
  std::function<bool(const std::string& plain)> CheckAuth = [](const std::string&) { return true; };
  // The reply text of a request (already unescaped); empty: no reply is sent.
  std::function<std::string(const std::string& payload)> Answer = [](const std::string&) {
    return std::string("ok");
  };
  // Runs once the client has asked for its roster (signed in), with the connection.
  std::function<void(PeerConnection&)> AfterSignIn;
  // When set, takes every request in place of Answer: the IQ's id and the payload.
  std::function<void(PeerConnection&, const std::string& id, const std::string& payload)> OnRequest;
  // Sent in clear right behind the "proceed", in the same write, before the TLS handshake.
  std::string AfterProceed;
};

// Plays the service's side of a whole session on the connection: STARTTLS, PLAIN, bind,
// session, discovery with the ping feature, an empty roster and blocking list, answers to
// pings and requests, until the client closes the stream or goes.
void ServeXmppSession(PeerConnection& client, const ServiceBehaviour& behaviour);

// Escapes markup characters for the texts the peer writes.
std::string EscapeText(std::string_view text);

// A TCP relay on loopback between a client and a server, for tests of what a flaky network
// does: it passes bytes both ways, and on demand cuts the connection after a given number of
// further bytes from the server (so in the middle of whatever the server was sending).
class TcpRelay {
public:
  explicit TcpRelay(uint16_t serverPort);
  ~TcpRelay();
  TcpRelay(const TcpRelay&) = delete;
  TcpRelay& operator=(const TcpRelay&) = delete;

  uint16_t Port() const { return fPort; }
  // The connection now relayed ends once `bytes` more bytes of the server have been passed on
  // (the rest of that read is dropped), both sides closed.
  void CutAfter(size_t bytes);
  // Connections accepted so far, and connections cut so far.
  int Accepted() const { return fAccepted; }
  int Cuts() const { return fCuts; }

private:
  void Run();
  void Relay(int client, int server);

  int fListener = -1;
  uint16_t fPort = 0;
  uint16_t fServerPort;
  std::atomic<bool> fStop{false};
  std::atomic<long long> fCutAfter{-1};
  std::atomic<int> fAccepted{0};
  std::atomic<int> fCuts{0};
  int fWake[2] = {-1, -1};
  std::thread fThread;
};

} // namespace qev::sim
