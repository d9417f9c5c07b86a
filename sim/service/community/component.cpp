// The component's connection: stream header, handshake digest, and the stanzas cut as they come.
#include "sim/service/community/component.h"

#include "client/services/xmpp.reader.h"
#include "common/asciicase.h"
#include "common/digest.h"
#include "platform/tls_transport.h"

#include <algorithm>

namespace qev::sim {

namespace {

// Keeps one component stream to a server on 127.0.0.1. The constructor connects and opens the
// stream, and only if that works starts a thread in Run, which reads bytes, has a stanza reader
// cut them and passes each unit through Sink to Handle. Handle answers the stream header with the
// digest, notes the acceptance and gives the rest to the handler. When the connection ends, Run
// waits in Pause and connects again until Stop. fWriteLock covers writes and the swap of the
// socket, fStopLock the waits.
struct Sink : client::TStreamSink {
  explicit Sink(std::function<void(bool, const std::string&)> take) : take(std::move(take)) {}
  void OnUnit(client::TStreamUnitKind kind, std::string_view text) override {
    take(kind == client::TStreamUnitKind::StreamOpen, std::string(text));
  }
  void OnFault(client::TStreamFault) override {}
  std::function<void(bool, const std::string&)> take;
};

} // namespace

// A text scan, not a parser: a hit counts only with a blank before the name and an equals sign and
// a quote after it. Asked for id in "<iq xml:id='a' id='b'>", it passes over the first hit, which
// has a colon before it, and returns b.
std::string StanzaAttribute(std::string_view stanza, std::string_view name) {
  size_t end = stanza.find('>');
  std::string_view tag = stanza.substr(0, end);
  for (size_t at = tag.find(name); at != std::string_view::npos; at = tag.find(name, at + 1)) {
    size_t quote = at + name.size() + 1;
    // The bound on quote is tested before tag[quote - 1] and tag[quote] are read, so a name at the
    // very end of the tag is passed over.
    if (at == 0 || (tag[at - 1] != ' ' && tag[at - 1] != '\t' && tag[at - 1] != '\n') ||
        quote >= tag.size() || tag[quote - 1] != '=' || (tag[quote] != '\'' && tag[quote] != '"')) {
      continue;
    }
    size_t close = tag.find(tag[quote], quote + 1);
    if (close == std::string_view::npos) {
      return {};
    }
    return std::string(tag.substr(quote + 1, close - quote - 1));
  }
  return {};
}

ComponentLink::ComponentLink(uint16_t port, std::string domain, std::string secret, Handler handler,
                             Drained drained)
    : fPort(port), fDomain(std::move(domain)), fSecret(std::move(secret)),
      fHandler(std::move(handler)), fDrained(std::move(drained)) {
  // An unconnected transport, so that Send and Stop have an object to call even when the first
  // Connect fails.
  fSocket = platform::CreateTlsTransport({});
  // A server that is not there at the start is none to reconnect to.
  if (!Connect()) {
    return;
  }
  fThread = std::thread([this] { Run(); });
}

ComponentLink::~ComponentLink() {
  Stop();
}

void ComponentLink::Stop() {
  {
    // Set under the lock, so that a Pause between its test and its sleep cannot miss the wake-up.
    std::lock_guard guard(fStopLock);
    fStop = true;
  }
  fStopped.notify_all();
  // False after a first Stop, so the destructor may follow an explicit one. The handler must not
  // call Stop: it runs on the thread joined here.
  if (fThread.joinable()) {
    {
      std::lock_guard guard(fWriteLock);
      fSocket->Interrupt();
    }
    fThread.join();
  }
}

bool ComponentLink::Send(std::string_view stanza) {
  std::lock_guard guard(fWriteLock);
  return fSocket->Write(std::string(stanza)).empty();
}

bool ComponentLink::Connect() {
  using namespace std::chrono_literals;
  // Connected outside the lock, so writers do not wait up to two seconds for it; the old socket
  // stays until the new one is connected.
  std::unique_ptr<platform::ByteTransport> socket = platform::CreateTlsTransport({});
  if (!socket->Connect("127.0.0.1", fPort, 2000ms).empty()) {
    return false;
  }
  {
    std::lock_guard guard(fWriteLock);
    fSocket = std::move(socket);
  }
  // Send takes fWriteLock itself, so the block above has to release it first.
  return Send("<stream:stream xmlns='jabber:component:accept' "
              "xmlns:stream='http://etherx.jabber.org/streams' to='" +
              fDomain + "'>");
}

void ComponentLink::Pause(std::chrono::milliseconds span) {
  std::unique_lock guard(fStopLock);
  // The first wait ends with the span or a stop; the second has no time limit and lasts as long as
  // reconnects are held.
  fStopped.wait_for(guard, span, [this] { return fStop.load(); });
  fStopped.wait(guard, [this] { return fStop || !fHeld; });
}

void ComponentLink::HoldReconnects(bool hold) {
  {
    std::lock_guard guard(fStopLock);
    fHeld = hold;
  }
  fStopped.notify_all();
}

void ComponentLink::Handle(bool streamOpen, const std::string& text) {
  if (streamOpen) {
    // The component protocol wants the SHA-1 of the stream's id followed by the secret, in
    // lower-case hex. The id is new with each stream, so the digest is made again after every
    // reconnect.
    std::string digest = common::LowerAscii(
        std::string_view(common::Sha1Hex(StanzaAttribute(text, "id") + fSecret)));
    Send("<handshake>" + digest + "</handshake>");
    return;
  }
  if (text.starts_with("<handshake")) {
    fAccepted = true;
    ++fAccepts;
    return;
  }
  if (fHandler) {
    fHandler(text);
  }
}

void ComponentLink::Run() {
  using namespace std::chrono_literals;
  Sink sink([this](bool streamOpen, const std::string& text) { Handle(streamOpen, text); });
  std::chrono::milliseconds backOff = 100ms;
  for (;;) {
    // Only this thread replaces the socket: it reads the one it has without the lock.
    client::TStanzaReader reader;
    platform::ByteTransport& socket = *fSocket;
    while (!fStop && socket.Connected()) {
      socket.WaitReadable(200ms);
      std::string data;
      socket.Read(data);
      if (data.empty()) {
        continue;
      }
      reader.Feed(data, sink);
      // A server that takes connections but not the handshake leaves the back-off growing: 100,
      // 200, 400, 800, 1600, then 2000 ms each time.
      if (fDrained && fAccepted) {
        backOff = 100ms;
        fDrained();
      }
    }
    fAccepted = false;
    // Prosody went (a restart): it is asked again, less often the longer it stays away.
    while (!fStop) {
      Pause(backOff);
      backOff = std::min<std::chrono::milliseconds>(backOff * 2, 2000ms);
      // Pause also returns early for a stop, which must not open another connection.
      if (!fStop && Connect()) {
        break;
      }
    }
    if (fStop) {
      return;
    }
  }
}

} // namespace qev::sim
