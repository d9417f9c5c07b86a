// A transport that plays the server in memory: what the client writes is recorded stanza by
// stanza, what the test queues is what the client reads.
#pragma once

#include "platform/tls_transport.h"

#include <string>
#include <vector>

namespace qev::client::testing {

struct TransportScript {
  std::string ConnectError;
  std::string TlsError;
  std::vector<std::string> Written; // each write, CR LF included
  std::string Inbound;
  bool Closed = false;
  bool TlsStarted = false;
  bool Aborted = false;
  std::string TlsServerName;
  int Connects = 0;
  std::vector<std::string> ConnectedTo; // "host port" of each connect
};

class StubTransport final : public platform::ByteTransport {
public:
  explicit StubTransport(TransportScript& script) : fScript(script) {}
  std::string Connect(std::string_view host, uint16_t port, std::chrono::milliseconds) override {
    ++fScript.Connects;
    fScript.ConnectedTo.push_back(std::string(host) + " " + std::to_string(port));
    fScript.TlsStarted = false;
    fConnected = fScript.ConnectError.empty();
    fScript.Closed = !fConnected;
    return fScript.ConnectError;
  }
  bool Connected() const override { return fConnected && !fScript.Closed; }
  platform::TransportRead Read(std::string& into) override {
    if (!Connected()) {
      return platform::TransportRead::Closed;
    }
    if (fScript.Inbound.empty()) {
      return platform::TransportRead::Nothing;
    }
    into += fScript.Inbound;
    fScript.Inbound.clear();
    return platform::TransportRead::Data;
  }
  // As a socket: readable when bytes wait or the connection has ended.
  bool WaitReadable(std::chrono::milliseconds) override {
    return !fScript.Inbound.empty() || !Connected();
  }
  void Interrupt() override {}
  void Abort() override { fScript.Aborted = true; }
  std::string Write(std::string_view bytes) override {
    if (!Connected()) {
      return "not connected";
    }
    fScript.Written.emplace_back(bytes);
    return {};
  }
  std::string StartTls(std::string_view serverName) override {
    fScript.TlsServerName = serverName;
    if (!fScript.TlsError.empty()) {
      fScript.Closed = true;
      return fScript.TlsError;
    }
    fScript.TlsStarted = true;
    return {};
  }
  void Close() override {
    if (fConnected) {
      fScript.Closed = true;
    }
    fConnected = false;
  }

private:
  TransportScript& fScript;
  bool fConnected = false;
};

} // namespace qev::client::testing
