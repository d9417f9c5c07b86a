// An external component of Prosody (the component protocol over loopback): it signs in with the
// shared secret and hands every stanza Prosody routes to it to its handler, on its own thread,
// then tells it when the stanzas of one read are handled. Writes may come from any thread. A
// connection that goes (Prosody restarted) is made again with a back-off, so that the service
// outlives its server.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace qev::platform {
class ByteTransport;
}

namespace qev::sim {

class ComponentLink {
public:
  // Runs on the link's thread for each stanza after the handshake, with the stanza's text.
  using Handler = std::function<void(const std::string& stanza)>;
  // Runs on the link's thread once the stanzas that came in one read went to the handler.
  using Drained = std::function<void()>;
  ComponentLink(uint16_t port, std::string domain, std::string secret, Handler handler,
                Drained drained = nullptr);
  ~ComponentLink();
  ComponentLink(const ComponentLink&) = delete;
  ComponentLink& operator=(const ComponentLink&) = delete;

  // Ends the connection and waits for the link's thread: no handler runs after it.
  void Stop();
  // Prosody took the handshake of the present connection.
  bool Accepted() const { return fAccepted; }
  // How many connections Prosody took so far (a reconnect makes one more).
  int Accepts() const { return fAccepts; }
  const std::string& Domain() const { return fDomain; }
  // False when the connection is gone.
  bool Send(std::string_view stanza);
  // While held, a connection that went is not made again (the service comes back later than its
  // server); released, the back-off goes on.
  void HoldReconnects(bool hold);

private:
  // Connects and opens the stream; false when Prosody does not take the connection.
  bool Connect();
  void Run();
  void Handle(bool streamOpen, const std::string& text);
  // Waits `span` unless a stop comes first.
  void Pause(std::chrono::milliseconds span);

  uint16_t fPort;
  std::string fDomain;
  std::string fSecret;
  Handler fHandler;
  Drained fDrained;
  std::unique_ptr<platform::ByteTransport> fSocket;
  std::mutex fWriteLock; // also guards which socket fSocket is
  std::atomic<bool> fAccepted{false};
  std::atomic<int> fAccepts{0};
  std::atomic<bool> fStop{false};
  std::atomic<bool> fHeld{false};
  std::mutex fStopLock;
  std::condition_variable fStopped;
  std::thread fThread;
};

// An attribute's value in a stanza's start tag, as written (entities not resolved); empty when
// the tag has none.
std::string StanzaAttribute(std::string_view stanza, std::string_view name);

} // namespace qev::sim
