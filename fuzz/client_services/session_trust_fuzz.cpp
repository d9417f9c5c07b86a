// The connection's trust rules against any server: whatever it sends, in whatever pieces, the
// client hears no sign-in, reply, push or roster until it has itself authenticated over TLS, and
// takes requests' replies and pushes from the service's address only. Reads of the server are
// separated by NUL bytes in the input.
#include "client/services/xmpp.h"
#include "fuzz/fuzz_target.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace session_trust_fuzz {

namespace {

using qev::platform::TransportRead;

// The server's side in memory; it notes whether the client's auth went out over TLS.
struct Wire {
  std::vector<std::string> reads;
  size_t next = 0;
  bool tls = false;
  bool authOverTls = false;
};

class MemoryTransport final : public qev::platform::ByteTransport {
public:
  explicit MemoryTransport(Wire& wire) : fWire(wire) {}
  std::string Connect(std::string_view, uint16_t, std::chrono::milliseconds) override {
    fConnected = true;
    return {};
  }
  bool Connected() const override { return fConnected; }
  TransportRead Read(std::string& into) override {
    if (!fConnected || fWire.next >= fWire.reads.size()) {
      return fConnected ? TransportRead::Nothing : TransportRead::Closed;
    }
    into += fWire.reads[fWire.next++];
    return TransportRead::Data;
  }
  bool WaitReadable(std::chrono::milliseconds) override { return true; }
  void Interrupt() override {}
  void Abort() override {}
  std::string Write(std::string_view bytes) override {
    if (!fConnected) {
      return "not connected";
    }
    if (bytes.starts_with("<auth") && fWire.tls) {
      fWire.authOverTls = true;
    }
    return {};
  }
  std::string StartTls(std::string_view) override {
    fWire.tls = true;
    return {};
  }
  void Close() override { fConnected = false; }

private:
  Wire& fWire;
  bool fConnected = false;
};

struct Guard : qev::client::TXmppEvents {
  Wire* wire = nullptr;
  qev::client::TXmpp* xmpp = nullptr;
  void Check() const {
    if (!wire->authOverTls) {
      std::abort();
    }
  }
  void OnLogin() override { Check(); }
  void OnReadyAuthd() override { Check(); }
  void OnRosterLoaded() override { Check(); }
  void OnReqOn(const std::string&, const std::string& from, const std::string&,
               const std::string&) override {
    Check();
    if (!xmpp->FromService(from)) {
      std::abort();
    }
  }
  void RosterInsert(qev::client::TRoster&) override { Check(); }
  void RosterChange(qev::client::TRoster&, qev::client::TXMPPRosterChangeType) override { Check(); }
};

} // namespace

QEV_FUZZ_TARGET(fuzz_client_session_trust, const uint8_t* data, size_t size) {
  Wire wire;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  for (size_t from = 0; from <= input.size();) {
    size_t end = input.find('\0', from);
    if (end == std::string_view::npos) {
      end = input.size();
    }
    wire.reads.emplace_back(input.substr(from, end - from));
    from = end + 1;
  }
  Guard guard;
  guard.wire = &wire;
  qev::client::TXmppSetup setup;
  setup.Events = &guard;
  setup.MakeTransport = [&wire] { return std::make_unique<MemoryTransport>(wire); };
  qev::client::TXmpp xmpp(std::move(setup));
  guard.xmpp = &xmpp;
  xmpp.JabberID = "79001234567@qevar.example";
  xmpp.Password = "pw";
  xmpp.Login();
  while (wire.next < wire.reads.size() && xmpp.Connected()) {
    xmpp.CheckReply();
  }
  return 0;
}

} // namespace session_trust_fuzz
