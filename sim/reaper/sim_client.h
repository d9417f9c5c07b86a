// A community client that another extension published in the simulated REAPER's API registry,
// as the extension's bridge may find one: it keeps the callback it is initialised with, so that a
// test or qev-sim can make the client call back (code 3 runs a REAPER action), and its main window
// closes as soon as it is started.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qev::sim {

class SimReaper;

// Registers the client's three entry points ("API_qev_client_initialize", ...) with `reaper`, as
// the extension that publishes them does, and forgets an earlier callback.
void PublishSimClient(SimReaper& reaper);

// The client calling back with a code and a text (UTF-8 here, UTF-16 on the way); nothing when it
// was never initialised.
std::optional<bool> SimClientCallBack(std::int32_t code, const std::string& text);

// How often the client was initialised and started (each start opened and closed its window).
struct SimClientCalls {
  int Initializes = 0;
  int Starts = 0;
};
SimClientCalls SimClientCounts();

} // namespace qev::sim
