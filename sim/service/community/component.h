// An external component of Prosody (the component protocol over loopback): it signs in with the
// shared secret and hands every stanza Prosody routes to it to its handler, on its own thread,
// then tells it when the stanzas of one read are handled. Writes may come from any thread.
#pragma once

#include <atomic>
#include <chrono>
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
  // Prosody took the handshake.
  bool Accepted() const { return fAccepted; }
  const std::string& Domain() const { return fDomain; }
  // False when the connection is gone.
  bool Send(std::string_view stanza);

private:
  void Run();
  void Handle(bool streamOpen, const std::string& text);

  std::string fDomain;
  std::string fSecret;
  Handler fHandler;
  Drained fDrained;
  std::unique_ptr<platform::ByteTransport> fSocket;
  std::mutex fWriteLock;
  std::atomic<bool> fAccepted{false};
  std::atomic<bool> fStop{false};
  std::thread fThread;
};

// An attribute's value in a stanza's start tag, as written (entities not resolved); empty when
// the tag has none.
std::string StanzaAttribute(std::string_view stanza, std::string_view name);

} // namespace qev::sim
