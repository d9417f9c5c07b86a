// The computer's MIDI input devices taken for the extension: TMidiHook opens and starts them while
// anyone holds them (a virtual dialog waiting for a note, the hook_midi_device command, training
// mode) and shuts REAPER's audio engine down meanwhile; MidiInCallback hands each message to
// REAPER's UI thread as MSG_MIDI_INPUT.
#pragma once

#include "platform/midi.h"
#include "platform/win.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qev::ext {

class TDialog;

inline constexpr std::uint32_t MsgMidiInput = 110253;

class TMidiHook {
public:
  // Who holds the devices: each releases only its own hold, so that a dialog's focus change does
  // not take the devices from the command or training mode that holds them too.
  using THolder = const void*;

  TMidiHook();
  ~TMidiHook();
  TMidiHook(const TMidiHook&) = delete;
  TMidiHook& operator=(const TMidiHook&) = delete;

  // Appends one name per device ("no" for a device whose capabilities cannot be read).
  void UpdateDevices();
  // Reads the list again (the first time, reads it).
  void Refresh();
  // The list is read when first needed, not at creation: listing asks the MIDI system (on Linux
  // a JACK client of its own), and the settings read it right after the hook is made.
  const std::vector<std::string>& DeviceNames() const;
  // The entries of virtual_dialogs/hook_midi_device: "off=-2", "all=-1", then "name=number" for
  // every device but those named "no".
  std::vector<std::string> SettingEntries() const;

  // True when this call opened the devices. A holder that already holds only keeps its hold; a
  // hold taken while the setting is off opens nothing and counts for nothing. A dialog given
  // becomes the hooked dialog.
  bool Hook(THolder holder, TDialog* dialog = nullptr);
  // True when this call released the devices (the last hold ended). A holder that holds nothing
  // changes nothing but forgets its dialog.
  bool Unhook(THolder holder);
  bool Held() const { return !fHolders.empty(); }
  int ReferenceCount() const { return static_cast<int>(fHolders.size()); }
  const std::vector<platform::MidiInHandle>& OpenHandles() const { return fHandles; }

  // The dialog that holds the hook, or null.
  TDialog* HookedDialog() const { return fHookedDialog; }
  // The window the dialogs' 500 ms timers belong to.
  platform::Hwnd TimerWindow();

private:
  void Open();
  void Release();

  mutable std::vector<std::string> fDeviceNames;
  mutable bool fDevicesRead = false;
  std::vector<platform::MidiInHandle> fHandles;
  bool fAudioWasRunning = false;
  std::vector<THolder> fHolders;
  TDialog* fHookedDialog = nullptr;
  platform::Hwnd fTimerWindow = nullptr;
};

// The one hook of the extension, from load to unload (null outside).
extern std::unique_ptr<TMidiHook> MidiHook;

// The MIDI device hook of the hook_midi_device command: incoming events are announced.
extern bool MidiDeviceHookFlag;

// The holders that are no dialog.
inline constexpr char MidiHookCommandHolder = 0;
inline constexpr char MidiHookTrainingHolder = 0;

// The setting's index: 0 off, 1 all, 2 and up one device entry.
int HookMidiDeviceIndex();

// Runs on the driver's thread: for MimData, notes which speech contexts the next announcement
// must name again (3 s and 60 s since the previous data message) and posts MSG_MIDI_INPUT to
// REAPER's main window. It allocates nothing and takes no lock.
void MidiInCallback(platform::MidiInHandle handle, std::uint32_t message, std::uintptr_t instance,
                    std::uintptr_t param1, std::uintptr_t param2);

// UI thread, at the start of handling MSG_MIDI_INPUT: clears the speech records the callback
// asked to clear.
void ApplyMidiSpeechResets();

} // namespace qev::ext
