// The setup of a session thread that reaches a scripted peer of sim/service on loopback, trusting
// the peer's test authority. Callers add what their run needs (a device number, say).
#pragma once

#include "client/services/request.thread.h"
#include "platform/tls_transport.h"
#include "sim/service/sim_service.h"

#include <string>

namespace qev::client::testing {

inline TRequestSetup SimPeerSetup(TSessionHost& host, platform::Clock& clock,
                                  const sim::TestCertificates& certs,
                                  const sim::ScriptedPeer& peer) {
  TRequestSetup setup;
  setup.Host = &host;
  setup.Clock = &clock;
  setup.MakeTransport = [ca = certs.CaPem] {
    return platform::CreateTlsTransport(platform::TlsOptions{ca});
  };
  setup.HostOverride = "127.0.0.1";
  setup.Port = std::to_string(peer.Port());
  return setup;
}

} // namespace qev::client::testing
