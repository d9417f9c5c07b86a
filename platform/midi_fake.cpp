/*
 * Keeps a table of devices, a map of open ports and a call log in memory, and plays the driver's
 * part by calling a port's callback on the caller's own thread. Open makes up a handle, which
 * Start, Stop, Close and DeviceOf look up again; Raise goes the other way, from a device number to
 * the callback of an open port. One mutex guards all of this state. Callbacks run only after it is
 * released, so a callback may call back into the same object without deadlock.
 */
#include "platform/midi_fake.h"

#include <utility>

namespace qev::platform {

namespace {
std::uintptr_t Key(MidiInHandle handle) {
  return reinterpret_cast<std::uintptr_t>(handle);
}
MidiInHandle HandleFromKey(std::uintptr_t key) {
  return reinterpret_cast<MidiInHandle>(key);
}
} // namespace

FakeMidiInput::FakeMidiInput(std::vector<Device> devices) : fDevices(std::move(devices)) {}

unsigned FakeMidiInput::NumDevices() {
  const std::lock_guard lock(fLock);
  ++fListReads;
  return static_cast<unsigned>(fDevices.size());
}

std::optional<std::string> FakeMidiInput::DeviceName(unsigned device) {
  const std::lock_guard lock(fLock);
  if (device >= fDevices.size() || fDevices[device].CapsFail) {
    return std::nullopt;
  }
  return fDevices[device].Name;
}

MidiInHandle FakeMidiInput::Open(unsigned device, MidiInProc callback, std::uintptr_t instance) {
  MidiInHandle handle = nullptr;
  {
    const std::lock_guard lock(fLock);
    // Logged before the checks, so an open that fails still shows in the log.
    fCalls.push_back("open " + std::to_string(device));
    if (device >= fDevices.size() || fDevices[device].OpenFails) {
      return nullptr;
    }
    // The counter starts at 1 and only grows, so keys run 16, 32, 48: none is zero, which would
    // read as the null handle, and a closed port's handle does not come back for a later one.
    const std::uintptr_t key = fNext++ * 16;
    fPorts[key] = Port{device, callback, instance, false};
    handle = HandleFromKey(key);
  }
  if (callback != nullptr) {
    callback(handle, MimOpen, instance, 0, 0);
  }
  return handle;
}

bool FakeMidiInput::Start(MidiInHandle handle) {
  const std::lock_guard lock(fLock);
  const auto port = fPorts.find(Key(handle));
  if (port == fPorts.end()) {
    return false;
  }
  fCalls.push_back("start " + std::to_string(port->second.Device));
  // The index is in range because Open checked it and the table keeps its size. A refused start is
  // already logged and leaves Started as it was.
  if (fDevices[port->second.Device].StartFails) {
    return false;
  }
  port->second.Started = true;
  return true;
}

bool FakeMidiInput::Stop(MidiInHandle handle) {
  const std::lock_guard lock(fLock);
  const auto port = fPorts.find(Key(handle));
  if (port == fPorts.end()) {
    return false;
  }
  fCalls.push_back("stop " + std::to_string(port->second.Device));
  port->second.Started = false;
  return true;
}

bool FakeMidiInput::Close(MidiInHandle handle) {
  Port closed;
  {
    const std::lock_guard lock(fLock);
    const auto port = fPorts.find(Key(handle));
    if (port == fPorts.end()) {
      return false;
    }
    fCalls.push_back("close " + std::to_string(port->second.Device));
    // Copied out because the erase destroys the map's entry, while the callback still has to run
    // after the lock is gone. During MimClose the handle is therefore already unknown to DeviceOf.
    closed = port->second;
    fPorts.erase(port);
  }
  if (closed.Callback != nullptr) {
    closed.Callback(handle, MimClose, closed.Instance, 0, 0);
  }
  return true;
}

std::optional<unsigned> FakeMidiInput::DeviceOf(MidiInHandle handle) {
  const std::lock_guard lock(fLock);
  const auto port = fPorts.find(Key(handle));
  if (port == fPorts.end()) {
    return std::nullopt;
  }
  return port->second.Device;
}

bool FakeMidiInput::Raise(unsigned device, std::uint32_t message, std::uintptr_t param1) {
  MidiInHandle handle = nullptr;
  Port target;
  {
    const std::lock_guard lock(fLock);
    for (const auto& [key, port] : fPorts) {
      // Only MimData needs a started port; other messages reach a stopped one too. Keys rise with
      // each open, so of several ports on one device the earliest opened that qualifies is taken.
      if (port.Device == device && (port.Started || message != MimData)) {
        handle = HandleFromKey(key);
        target = port;
        break;
      }
    }
  }
  if (handle == nullptr || target.Callback == nullptr) {
    return false;
  }
  target.Callback(handle, message, target.Instance, param1, 0);
  return true;
}

bool FakeMidiInput::Play(unsigned device, std::uint32_t packed) {
  return Raise(device, MimData, packed);
}

std::vector<std::string> FakeMidiInput::Calls() const {
  const std::lock_guard lock(fLock);
  return fCalls;
}

void FakeMidiInput::ClearCalls() {
  const std::lock_guard lock(fLock);
  fCalls.clear();
}

std::vector<unsigned> FakeMidiInput::OpenDevices() const {
  const std::lock_guard lock(fLock);
  std::vector<unsigned> devices;
  for (const auto& [key, port] : fPorts) {
    // A device opened twice is listed twice, in the order of opening.
    devices.push_back(port.Device);
  }
  return devices;
}

MidiInHandle FakeMidiInput::HandleOf(unsigned device) const {
  const std::lock_guard lock(fLock);
  for (const auto& [key, port] : fPorts) {
    if (port.Device == device) {
      return HandleFromKey(key);
    }
  }
  return nullptr;
}

int FakeMidiInput::ListReads() const {
  const std::lock_guard lock(fLock);
  return fListReads;
}

} // namespace qev::platform
