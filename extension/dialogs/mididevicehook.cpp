/*
 * Listens to the system's MIDI inputs while at least one holder asks for it and passes their data
 * messages to REAPER's main window. The first successful Hook stops running audio and opens the
 * inputs the setting chooses; the last Unhook, or the destructor, closes them and starts the audio
 * again. MidiInCallback only updates atomics and posts a message, leaving the speech contexts to
 * ApplyMidiSpeechResets.
 */
#include "extension/dialogs/mididevicehook.h"

#include "extension/host/configuration.h"
#include "extension/host/funcs.log.h"
#include "extension/host/glob.h"
#include "extension/host/reaper_qev.h"
#include "extension/host/reapersdk.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <limits>

namespace qev::ext {

std::unique_ptr<TMidiHook> MidiHook;
bool MidiDeviceHookFlag = false;

namespace {

// Characters below 33 removed at both ends.
std::string TrimControls(std::string text) {
  // The cast keeps bytes above 127, as in UTF-8 names, which a signed char would turn negative and
  // trim.
  const auto keep = [](char c) { return static_cast<unsigned char>(c) >= 33; };
  const auto first = std::find_if(text.begin(), text.end(), keep);
  const auto last = std::find_if(text.rbegin(), text.rend(), keep).base();
  // A text with nothing to keep puts first at the end and last at the beginning, which gives the
  // empty string.
  return first < last ? std::string(first, last) : std::string();
}

const TConfigParam* HookSetting() {
  if (!conf || !conf->SectionExists("virtual_dialogs")) {
    return nullptr;
  }
  return conf->Sections("virtual_dialogs").ParamByName("hook_midi_device");
}

// The device number after "=" in the chosen entry; -1 when there is none.
int ChosenDevice() {
  const TConfigParam* param = HookSetting();
  const int index = HookMidiDeviceIndex();
  if (param == nullptr || index < 0 || index >= static_cast<int>(param->Enums.size())) {
    return -1;
  }
  const std::string& entry = param->Enums[static_cast<std::size_t>(index)];
  // The last "=" counts, since a device name may contain one: "A=B=3" gives 3.
  const auto equals = entry.rfind('=');
  int device = -1;
  if (equals == std::string::npos ||
      std::from_chars(entry.data() + equals + 1, entry.data() + entry.size(), device).ec !=
          std::errc()) {
    return -1;
  }
  return device;
}

// Ticks of the steady clock at the latest data message; "never" at load, so that the first
// message names both contexts.
constexpr std::int64_t Never = std::numeric_limits<std::int64_t>::min();
std::atomic<std::int64_t> gLastDataTicks{Never};
std::atomic<bool> gResetControl{false};
std::atomic<bool> gResetDevice{false};

} // namespace

// Without the setting this gives 0, the position of "off" in SettingEntries, and Hook then opens
// nothing.
int HookMidiDeviceIndex() {
  const TConfigParam* param = HookSetting();
  return param != nullptr ? param->EnumIndex() : 0;
}

// Puts the shared state back to what it is at load, so a new hook does not inherit the timing or
// pending resets of an earlier one.
TMidiHook::TMidiHook() {
  gLastDataTicks = Never;
  gResetControl = false;
  gResetDevice = false;
}

TMidiHook::~TMidiHook() {
  // Holders that never unhooked must not leave inputs open or the audio stopped.
  if (!fHolders.empty()) {
    fHolders.clear();
    Release();
  }
  if (fTimerWindow != nullptr) {
    platform::Windows().DestroyWindow(fTimerWindow);
  }
}

// Created at the first request and kept until the destructor; its procedure answers 0 to every
// message.
platform::Hwnd TMidiHook::TimerWindow() {
  if (fTimerWindow == nullptr) {
    fTimerWindow = platform::Windows().CreateHiddenWindow(
        "qev midi hook", [](platform::Hwnd, std::uint32_t, platform::WParam, platform::LParam) {
          return platform::LResult{0};
        });
  }
  return fTimerWindow;
}

namespace {

// Appends one entry per device, with "no" for a nameless one, so that a position in the list stays
// equal to the device number.
void ReadDevices(std::vector<std::string>& names) {
  platform::MidiInput& input = platform::MidiInputs();
  const unsigned count = input.NumDevices();
  for (unsigned device = 0; device < count; ++device) {
    const std::optional<std::string> name = input.DeviceName(device);
    names.push_back(name ? TrimControls(*name) : std::string("no"));
  }
  if (const std::string error = input.LastError(); !error.empty()) {
    writelog("MIDI input devices: " + error);
  }
}

} // namespace

void TMidiHook::UpdateDevices() {
  ReadDevices(fDeviceNames);
  fDevicesRead = true;
}

void TMidiHook::Refresh() {
  // ReadDevices appends, so without clearing, the old entries would stay in front and the
  // positions would no longer match the devices.
  fDeviceNames.clear();
  UpdateDevices();
}

const std::vector<std::string>& TMidiHook::DeviceNames() const {
  if (!fDevicesRead) {
    ReadDevices(fDeviceNames);
    fDevicesRead = true;
  }
  return fDeviceNames;
}

// Devices "Keys", "no" and "Pad" give "off=-2", "all=-1", "Keys=0" and "Pad=2". Skipped devices
// shift the positions, so the number after "=" identifies the device.
std::vector<std::string> TMidiHook::SettingEntries() const {
  std::vector<std::string> entries{"off=-2", "all=-1"};
  const std::vector<std::string>& names = DeviceNames();
  for (std::size_t device = 0; device < names.size(); ++device) {
    if (names[device] != "no") {
      entries.push_back(names[device] + "=" + std::to_string(device));
    }
  }
  return entries;
}

// True only when this call opened the inputs. A holder is listed once however often it hooks, so
// one Unhook is enough to remove it.
bool TMidiHook::Hook(THolder holder, TDialog* dialog) {
  if (HookMidiDeviceIndex() <= 0) {
    return false;
  }
  bool opened = false;
  if (std::find(fHolders.begin(), fHolders.end(), holder) == fHolders.end()) {
    fHolders.push_back(holder);
    if (fHolders.size() == 1) {
      Open();
      opened = true;
    }
  }
  if (dialog != nullptr) {
    fHookedDialog = dialog;
  }
  return opened;
}

// True only when the last holder left and the inputs were released. The remembered dialog is
// forgotten even if it is not in the list.
bool TMidiHook::Unhook(THolder holder) {
  if (fHookedDialog != nullptr && static_cast<THolder>(fHookedDialog) == holder) {
    fHookedDialog = nullptr;
  }
  const auto found = std::find(fHolders.begin(), fHolders.end(), holder);
  if (found == fHolders.end()) {
    return false;
  }
  fHolders.erase(found);
  if (!fHolders.empty()) {
    return false;
  }
  Release();
  return true;
}

void TMidiHook::Open() {
  // Remembered so that Release restarts only audio that was running before.
  fAudioWasRunning = ReaperApi.Audio_IsRunning != nullptr && ReaperApi.Audio_IsRunning() != 0;
  if (fAudioWasRunning && ReaperApi.Audio_Quit != nullptr) {
    ReaperApi.Audio_Quit();
  }
  // Position 1 is "all"; otherwise only the device whose number matches the chosen entry is
  // opened.
  const bool all = HookMidiDeviceIndex() == 1;
  const int chosen = all ? -1 : ChosenDevice();
  platform::MidiInput& input = platform::MidiInputs();
  const std::vector<std::string>& names = DeviceNames();
  for (std::size_t j = 0; j < names.size(); ++j) {
    if (names[j] == "no" || (!all && chosen != static_cast<int>(j))) {
      continue;
    }
    const platform::MidiInHandle handle = input.Open(static_cast<unsigned>(j), &MidiInCallback, 0);
    if (handle == nullptr) {
      continue;
    }
    // An input that does not start is closed at once, so fHandles holds only started inputs for
    // Release to stop and close.
    if (!input.Start(handle)) {
      (void)input.Close(handle);
      continue;
    }
    fHandles.push_back(handle);
  }
}

void TMidiHook::Release() {
  platform::MidiInput& input = platform::MidiInputs();
  for (const platform::MidiInHandle handle : fHandles) {
    (void)input.Stop(handle);
    (void)input.Close(handle);
  }
  fHandles.clear();
  if (fAudioWasRunning && ReaperApi.Audio_Init != nullptr) {
    ReaperApi.Audio_Init();
  }
  // Cleared so that another Release cannot start the audio a second time.
  fAudioWasRunning = false;
}

void MidiInCallback(platform::MidiInHandle handle, std::uint32_t message, std::uintptr_t,
                    std::uintptr_t param1, std::uintptr_t) {
  if (message != platform::MimData) {
    return;
  }
  using namespace std::chrono;
  const std::int64_t now = duration_cast<milliseconds>(platform::Now().time_since_epoch()).count();
  // Stores the new time and fetches the previous one in a single atomic step.
  const std::int64_t last = gLastDataTicks.exchange(now);
  // Never is tested first because subtracting the smallest 64-bit value would overflow. A pause of
  // 5 seconds resets only the control; one of 61 seconds resets the device too.
  if (last == Never || now - last > 3000) {
    gResetControl.store(true);
  }
  if (last == Never || now - last > 60000) {
    gResetDevice.store(true);
  }
  if (MainHwnd != nullptr) {
    (void)platform::PostWindowMessage(MainHwnd, MsgMidiInput,
                                      reinterpret_cast<platform::WParam>(handle),
                                      static_cast<platform::LParam>(param1));
  }
}

// Each exchange takes a request and clears it in one step, so a request is applied once and one
// arriving meanwhile is kept for the next call.
void ApplyMidiSpeechResets() {
  if (gResetControl.exchange(false)) {
    SpeechContexts.LastControl.clear();
  }
  if (gResetDevice.exchange(false)) {
    SpeechContexts.LastDevice.clear();
  }
}

} // namespace qev::ext
