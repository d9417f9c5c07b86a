// MIDI input devices: their names, opening and starting one, and a callback that the driver calls
// on its own thread for each short message. A backend implements MidiInput (the system's own on
// Windows, RtMidi over JACK on Linux, a fake in tests); code reaches the process's backend through
// MidiInputs(), the way code on Windows reaches the system's MIDI functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qev::platform {

struct MidiInTag;
using MidiInHandle = MidiInTag*; // an open input device; null means "none"

// The messages of an input callback, with the values the system gives them.
inline constexpr std::uint32_t MimOpen = 961;
inline constexpr std::uint32_t MimClose = 962;
inline constexpr std::uint32_t MimData = 963;

// A short message packed as the system delivers it: status in bits 0-7, first data byte in bits
// 8-15, second in bits 16-23.
constexpr std::uint32_t PackShortMessage(std::uint8_t status, std::uint8_t data1,
                                         std::uint8_t data2) {
  return static_cast<std::uint32_t>(status) | (static_cast<std::uint32_t>(data1) << 8) |
         (static_cast<std::uint32_t>(data2) << 16);
}

// Called on the driver's thread: for MimData, param1 is the packed short message and param2 the
// time stamp in milliseconds since the device started. It must not block.
using MidiInProc = void (*)(MidiInHandle handle, std::uint32_t message, std::uintptr_t instance,
                            std::uintptr_t param1, std::uintptr_t param2);

class MidiInput {
public:
  virtual ~MidiInput() = default;
  virtual unsigned NumDevices() = 0;
  // The product name of a device; none when its capabilities cannot be read.
  virtual std::optional<std::string> DeviceName(unsigned device) = 0;
  // Null when the device cannot be opened. The callback gets MimOpen before this returns.
  virtual MidiInHandle Open(unsigned device, MidiInProc callback, std::uintptr_t instance) = 0;
  virtual bool Start(MidiInHandle handle) = 0;
  virtual bool Stop(MidiInHandle handle) = 0;
  // After Close returns the callback is not called again for the handle (but MimClose).
  virtual bool Close(MidiInHandle handle) = 0;
  // The device number of an open handle; none for a handle that is not open.
  virtual std::optional<unsigned> DeviceOf(MidiInHandle handle) = 0;
  // Why the last listing or opening found nothing or failed, in the backend's words; empty after
  // one that succeeded.
  virtual std::string LastError() { return {}; }
};

// The process's MIDI input. The build's backend until another is installed.
MidiInput& MidiInputs();
MidiInput& DefaultMidiInput();
// Makes `input` the process's MIDI input and returns the previous one (null for the default);
// the caller keeps ownership and restores the previous one before destroying it.
MidiInput* InstallMidiInput(MidiInput* input);

} // namespace qev::platform
