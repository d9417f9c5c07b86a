// The published stand-in of the community client (sim_client.h).
#include "sim/reaper/sim_client.h"

#include "common/utf.h"
#include "sim/reaper/sim_reaper.h"

namespace qev::sim {

namespace {

using Callback = bool (*)(std::int32_t, const char16_t*);

struct ClientState {
  Callback Called = nullptr;
  SimClientCalls Calls;
};

// The one state of the process, made on first use. The entry points are plain function pointers
// without a context argument, so they share it here.
ClientState& State() {
  static ClientState state;
  return state;
}

bool Initialize(Callback callback, const char16_t*, const char16_t*, const char16_t*,
                const char16_t*) {
  State().Called = callback;
  ++State().Calls.Initializes;
  return true;
}

bool Start(const char16_t*, const char16_t*, const char16_t*) {
  ++State().Calls.Starts;
  return true;
}

// Only tells whether a callback is set. Neither it nor the counts are cleared, so the client can
// still call back afterwards.
bool Stop() {
  return State().Called != nullptr;
}

} // namespace

void PublishSimClient(SimReaper& reaper) {
  // Sets the counts back to zero too, so they are those since the latest publishing.
  State() = {};
  auto* record = reaper.PluginInfo();
  record->Register("API_qev_client_initialize", reinterpret_cast<void*>(&Initialize));
  record->Register("API_qev_client_start", reinterpret_cast<void*>(&Start));
  record->Register("API_qev_client_stop", reinterpret_cast<void*>(&Stop));
}

std::optional<bool> SimClientCallBack(std::int32_t code, const std::string& text) {
  if (State().Called == nullptr) {
    return std::nullopt;
  }
  // Held in a variable because the callback gets a bare pointer into it, valid only during the
  // call.
  const std::u16string wide = common::Utf8ToUtf16(text);
  return State().Called(code, wide.c_str());
}

SimClientCalls SimClientCounts() {
  return State().Calls;
}

} // namespace qev::sim
