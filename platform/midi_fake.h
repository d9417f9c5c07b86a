// A MIDI input for tests: devices are a table the test fills, each call is logged, and the test
// plays short messages into an open device from whatever thread it likes.
#pragma once

#include "platform/midi.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace qev::platform {

class FakeMidiInput final : public MidiInput {
public:
  struct Device {
    std::string Name;
    bool CapsFail = false;
    bool OpenFails = false;
    bool StartFails = false;
  };

  explicit FakeMidiInput(std::vector<Device> devices = {});

  unsigned NumDevices() override;
  std::optional<std::string> DeviceName(unsigned device) override;
  MidiInHandle Open(unsigned device, MidiInProc callback, std::uintptr_t instance) override;
  bool Start(MidiInHandle handle) override;
  bool Stop(MidiInHandle handle) override;
  bool Close(MidiInHandle handle) override;
  std::optional<unsigned> DeviceOf(MidiInHandle handle) override;

  // Calls the device's callback with MimData on the calling thread, as the driver would; false
  // when the device is not open and started.
  bool Play(unsigned device, std::uint32_t packed);
  // Calls the callback of an open device with any message.
  bool Raise(unsigned device, std::uint32_t message, std::uintptr_t param1);
  // The calls so far: "open 0", "start 0", "stop 0", "close 0", in order.
  std::vector<std::string> Calls() const;
  void ClearCalls();
  // How often the device list was asked for (NumDevices).
  int ListReads() const;
  // The devices open now.
  std::vector<unsigned> OpenDevices() const;
  MidiInHandle HandleOf(unsigned device) const;

private:
  struct Port {
    unsigned Device = 0;
    MidiInProc Callback = nullptr;
    std::uintptr_t Instance = 0;
    bool Started = false;
  };

  mutable std::mutex fLock;
  std::vector<Device> fDevices;
  std::map<std::uintptr_t, Port> fPorts; // by handle value
  std::uintptr_t fNext = 1;
  std::vector<std::string> fCalls;
  int fListReads = 0;
};

} // namespace qev::platform
