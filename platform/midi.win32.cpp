// MIDI input on Windows: the system's multimedia functions. The system calls its callbacks with
// its own calling convention, so each open device goes through a small record that carries our
// callback and its instance value.
#include "platform/midi.h"

#include "platform/wide_text.h"

#include <map>
#include <memory>
#include <mutex>
#include <windows.h>
// After windows.h, whose types it uses.
#include <mmsystem.h>

namespace qev::platform {

namespace {

struct Binding {
  MidiInProc Callback = nullptr;
  std::uintptr_t Instance = 0;
};

void CALLBACK Trampoline(HMIDIIN handle, UINT message, DWORD_PTR instance, DWORD_PTR param1,
                         DWORD_PTR param2) {
  const auto* binding = reinterpret_cast<const Binding*>(instance);
  if (binding != nullptr && binding->Callback != nullptr) {
    binding->Callback(reinterpret_cast<MidiInHandle>(handle), message, binding->Instance, param1,
                      param2);
  }
}

HMIDIIN Native(MidiInHandle handle) {
  return reinterpret_cast<HMIDIIN>(handle);
}

class WinMidiInput final : public MidiInput {
public:
  unsigned NumDevices() override { return midiInGetNumDevs(); }

  std::optional<std::string> DeviceName(unsigned device) override {
    MIDIINCAPSW caps{};
    if (midiInGetDevCapsW(device, &caps, sizeof(caps)) != MMSYSERR_NOERROR) {
      return std::nullopt;
    }
    return Utf8FromWide(caps.szPname);
  }

  MidiInHandle Open(unsigned device, MidiInProc callback, std::uintptr_t instance) override {
    auto binding = std::make_unique<Binding>(Binding{callback, instance});
    HMIDIIN handle = nullptr;
    if (midiInOpen(&handle, device, reinterpret_cast<DWORD_PTR>(&Trampoline),
                   reinterpret_cast<DWORD_PTR>(binding.get()),
                   CALLBACK_FUNCTION) != MMSYSERR_NOERROR ||
        handle == nullptr) {
      return nullptr;
    }
    const std::lock_guard lock(fLock);
    fBindings[reinterpret_cast<MidiInHandle>(handle)] = std::move(binding);
    return reinterpret_cast<MidiInHandle>(handle);
  }

  bool Start(MidiInHandle handle) override {
    return midiInStart(Native(handle)) == MMSYSERR_NOERROR;
  }
  bool Stop(MidiInHandle handle) override { return midiInStop(Native(handle)) == MMSYSERR_NOERROR; }

  // The record stays until the system has closed the device and sent its last message.
  bool Close(MidiInHandle handle) override {
    const bool closed = midiInClose(Native(handle)) == MMSYSERR_NOERROR;
    if (closed) {
      const std::lock_guard lock(fLock);
      fBindings.erase(handle);
    }
    return closed;
  }

  std::optional<unsigned> DeviceOf(MidiInHandle handle) override {
    UINT device = 0;
    if (midiInGetID(Native(handle), &device) != MMSYSERR_NOERROR) {
      return std::nullopt;
    }
    return device;
  }

private:
  std::mutex fLock;
  std::map<MidiInHandle, std::unique_ptr<Binding>> fBindings;
};

} // namespace

MidiInput& DefaultMidiInput() {
  static WinMidiInput input;
  return input;
}

} // namespace qev::platform
