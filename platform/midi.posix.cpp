// MIDI input on Linux: RtMidi over the JACK server (the machine's ALSA sequencer is not relied
// on). The library is opened on first use, so that programs that never touch MIDI do not load it
// and JACK's client library; without it, or without a running server, there are no devices.
#include "platform/midi.h"

#include "platform/lazy_library.h"

#include <atomic>
#include <jack/jack.h>
#include <map>
#include <memory>
#include <mutex>
#include <rtmidi/rtmidi_c.h>
#include <string>
#include <vector>

namespace qev::platform {

namespace {

struct RtMidiApiTable {
  decltype(&rtmidi_in_create) InCreate = nullptr;
  decltype(&rtmidi_in_free) InFree = nullptr;
  decltype(&rtmidi_get_port_count) PortCount = nullptr;
  decltype(&rtmidi_get_port_name) PortName = nullptr;
  decltype(&rtmidi_open_port) OpenPort = nullptr;
  decltype(&rtmidi_close_port) ClosePort = nullptr;
  decltype(&rtmidi_in_set_callback) SetCallback = nullptr;
  decltype(&rtmidi_in_cancel_callback) CancelCallback = nullptr;
  decltype(&rtmidi_in_ignore_types) IgnoreTypes = nullptr;
  bool Loaded = false;
};

void DropJackText(const char*) {}

// JACK's client library, for what RtMidi's C interface cannot do: keep JACK's own texts off the
// standard error, and ask whether a server runs before RtMidi makes a client (RtMidi prints a
// warning of its own, which no callback of its C interface can catch, for a client without one).
struct JackApiTable {
  decltype(&jack_client_open) ClientOpen = nullptr;
  decltype(&jack_client_close) ClientClose = nullptr;
  bool Loaded = false;
};

const JackApiTable& Jack() {
  static const JackApiTable table = [] {
    static LazyLibrary jack({"libjack.so.0", "libjack.so"});
    JackApiTable t;
    // JACK writes to the standard error each time it finds no server, as on most machines: no
    // server simply means no devices, so its texts are dropped.
    decltype(&jack_set_error_function) setError = nullptr;
    decltype(&jack_set_info_function) setInfo = nullptr;
    if (jack.Bind(setError, "jack_set_error_function") &&
        jack.Bind(setInfo, "jack_set_info_function")) {
      setError(&DropJackText);
      setInfo(&DropJackText);
    }
    t.Loaded = jack.Bind(t.ClientOpen, "jack_client_open") &&
               jack.Bind(t.ClientClose, "jack_client_close");
    return t;
  }();
  return table;
}

// Whether a JACK server runs, asked without starting one; why not in `error` otherwise.
bool JackServerRuns(std::string& error) {
  if (!Jack().Loaded) {
    error = "JACK's client library is missing";
    return false;
  }
  jack_status_t status{};
  jack_client_t* probe = Jack().ClientOpen("qev probe", JackNoStartServer, &status);
  if (probe == nullptr) {
    error = "no JACK server runs (status " + std::to_string(static_cast<int>(status)) + ")";
    return false;
  }
  Jack().ClientClose(probe);
  return true;
}

const RtMidiApiTable& Api() {
  static const RtMidiApiTable table = [] {
    static LazyLibrary library({"librtmidi.so.6", "librtmidi.so.7", "librtmidi.so"});
    RtMidiApiTable t;
    t.Loaded = library.Bind(t.InCreate, "rtmidi_in_create") &&
               library.Bind(t.InFree, "rtmidi_in_free") &&
               library.Bind(t.PortCount, "rtmidi_get_port_count") &&
               library.Bind(t.PortName, "rtmidi_get_port_name") &&
               library.Bind(t.OpenPort, "rtmidi_open_port") &&
               library.Bind(t.ClosePort, "rtmidi_close_port") &&
               library.Bind(t.SetCallback, "rtmidi_in_set_callback") &&
               library.Bind(t.CancelCallback, "rtmidi_in_cancel_callback") &&
               library.Bind(t.IgnoreTypes, "rtmidi_in_ignore_types");
    (void)Jack(); // JACK's own texts are dropped before any client is made
    return t;
  }();
  return table;
}

// One opened device: its own JACK client, so that each device's messages carry its handle.
struct Port {
  RtMidiInPtr Client = nullptr;
  unsigned Device = 0;
  MidiInProc Callback = nullptr;
  std::uintptr_t Instance = 0;
  std::atomic<bool> Started{false};
};

class RtMidiInput final : public MidiInput {
public:
  ~RtMidiInput() override {
    const std::lock_guard lock(fLock);
    for (auto& [key, port] : fPorts) {
      Release(*port);
    }
    fPorts.clear();
  }

  // The ports as the server lists them now; the names are kept for DeviceName.
  unsigned NumDevices() override {
    const std::lock_guard lock(fLock);
    ListPorts();
    return static_cast<unsigned>(fNames.size());
  }

  std::optional<std::string> DeviceName(unsigned device) override {
    const std::lock_guard lock(fLock);
    if (device >= fNames.size() || !fNames[device]) {
      return std::nullopt;
    }
    return fNames[device];
  }

  MidiInHandle Open(unsigned device, MidiInProc callback, std::uintptr_t instance) override {
    const std::lock_guard lock(fLock);
    if (!Ready()) {
      return nullptr;
    }
    auto port = std::make_unique<Port>();
    port->Client = Api().InCreate(RTMIDI_API_UNIX_JACK, "qev", 1024);
    if (port->Client == nullptr || !port->Client->ok) {
      if (port->Client != nullptr) {
        Keep(port->Client);
        Api().InFree(port->Client);
      }
      return nullptr;
    }
    port->Device = device;
    port->Callback = callback;
    port->Instance = instance;
    // Short messages only; clock and active sensing are passed on like every other message.
    Api().IgnoreTypes(port->Client, true, false, false);
    Api().SetCallback(port->Client, &OnMessage, port.get());
    Api().OpenPort(port->Client, device, "qev in");
    if (!port->Client->ok) {
      Keep(port->Client);
      Api().InFree(port->Client);
      return nullptr;
    }
    auto* handle = reinterpret_cast<MidiInHandle>(port.get());
    fPorts.emplace(handle, std::move(port));
    if (callback != nullptr) {
      callback(handle, MimOpen, instance, 0, 0);
    }
    return handle;
  }

  bool Start(MidiInHandle handle) override {
    const std::lock_guard lock(fLock);
    const auto found = fPorts.find(handle);
    if (found == fPorts.end()) {
      return false;
    }
    found->second->Started = true;
    return true;
  }

  bool Stop(MidiInHandle handle) override {
    const std::lock_guard lock(fLock);
    const auto found = fPorts.find(handle);
    if (found == fPorts.end()) {
      return false;
    }
    found->second->Started = false;
    return true;
  }

  bool Close(MidiInHandle handle) override {
    std::unique_ptr<Port> port;
    {
      const std::lock_guard lock(fLock);
      const auto found = fPorts.find(handle);
      if (found == fPorts.end()) {
        return false;
      }
      port = std::move(found->second);
      fPorts.erase(found);
    }
    Release(*port);
    if (port->Callback != nullptr) {
      port->Callback(handle, MimClose, port->Instance, 0, 0);
    }
    return true;
  }

  std::optional<unsigned> DeviceOf(MidiInHandle handle) override {
    const std::lock_guard lock(fLock);
    const auto found = fPorts.find(handle);
    if (found == fPorts.end()) {
      return std::nullopt;
    }
    return found->second->Device;
  }

  std::string LastError() override {
    const std::lock_guard lock(fLock);
    return fError;
  }

private:
  // Whether RtMidi may make a client now; the reason it may not becomes the last error.
  bool Ready() {
    fError.clear();
    if (!Api().Loaded) {
      fError = "the RtMidi library is missing";
      return false;
    }
    return JackServerRuns(fError);
  }
  // RtMidi's own report of a failed call, as the last error.
  void Keep(RtMidiInPtr client) { fError = client->msg != nullptr ? client->msg : "RtMidi failed"; }

  // A client made for the listing only: a client that stayed would outlive a server that ends.
  void ListPorts() {
    fNames.clear();
    if (!Ready()) {
      return;
    }
    RtMidiInPtr lister = Api().InCreate(RTMIDI_API_UNIX_JACK, "qev list", 16);
    if (lister == nullptr) {
      fError = "RtMidi made no client";
      return;
    }
    if (!lister->ok) {
      Keep(lister);
    }
    const unsigned count = lister->ok ? Api().PortCount(lister) : 0;
    for (unsigned device = 0; device < count; ++device) {
      int length = 0;
      std::optional<std::string> name;
      if (Api().PortName(lister, device, nullptr, &length) >= 0 && length > 0) {
        std::string text(static_cast<std::size_t>(length), '\0');
        if (Api().PortName(lister, device, text.data(), &length) >= 0 && lister->ok) {
          text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
          name = std::move(text);
        }
      }
      fNames.push_back(std::move(name));
    }
    Api().InFree(lister);
  }

  // Freeing the client closes it with the server, which waits for its process thread: no
  // callback runs for the port afterwards.
  static void Release(Port& port) {
    port.Started = false;
    Api().CancelCallback(port.Client);
    Api().ClosePort(port.Client);
    Api().InFree(port.Client);
    port.Client = nullptr;
  }

  static void OnMessage(double, const unsigned char* message, std::size_t size, void* data) {
    auto* port = static_cast<Port*>(data);
    if (size == 0 || size > 3 || !port->Started.load() || port->Callback == nullptr) {
      return;
    }
    const std::uint32_t packed =
        PackShortMessage(message[0], size > 1 ? message[1] : 0, size > 2 ? message[2] : 0);
    port->Callback(reinterpret_cast<MidiInHandle>(port), MimData, port->Instance, packed, 0);
  }

  std::mutex fLock;
  std::string fError;
  std::vector<std::optional<std::string>> fNames;
  std::map<MidiInHandle, std::unique_ptr<Port>> fPorts;
};

} // namespace

MidiInput& DefaultMidiInput() {
  static RtMidiInput input;
  return input;
}

} // namespace qev::platform
