// Step one of every key event: the held-key bookkeeping of the command system's press logic.
#include "extension/dialogs/keyboardhook.h"

#include "extension/host/reaper_qev.h"
#include "extension/host/screenreader.h"

#include <algorithm>

namespace qev::ext {

TPressKeys PressKeys;

namespace {

TKeyReleaseHandler* gReleaseHandler = nullptr;
platform::HookHandle gHook = nullptr;

void KeyDown(std::uint16_t key) {
  if (std::find(PressKeys.HeldKeys.begin(), PressKeys.HeldKeys.end(), key) ==
      PressKeys.HeldKeys.end()) {
    PressKeys.PressArmed = false;
    ++PressKeys.HeldKeyCount;
    PressKeys.HeldKeys.push_back(key);
  }
  ScreenreaderInterruptNext();
}

void KeyUp() {
  if (PressKeys.HeldKeyCount > 0) {
    --PressKeys.HeldKeyCount;
  } else if (gReleaseHandler != nullptr) {
    gReleaseHandler->CancelKeychain();
  }
  PressKeys.KeysReleased = true;
  PressKeys.PressArmed = false;
  if (gReleaseHandler != nullptr) {
    gReleaseHandler->KeysReleased();
  }
  PressKeys.ArmedKeyCount = 0;
  // Any key-up forgets every held key. The count goes with the list: keeping it would let keys
  // that overlap (one released while another is still down and repeating) leave it above what is
  // held, and every later long press would wait for keys that are already up.
  PressKeys.HeldKeys.clear();
  PressKeys.HeldKeyCount = 0;
}

} // namespace

void SetKeyReleaseHandler(TKeyReleaseHandler* handler) {
  gReleaseHandler = handler;
}

bool KeyboardHookProc(platform::WParam virtualKey, platform::LParam flags) {
  const bool down = (flags & platform::KeyFlagReleased) == 0;
  if (down) {
    KeyDown(static_cast<std::uint16_t>(virtualKey));
  } else {
    KeyUp();
  }
  return false;
}

void InstallKeyboardHook() {
  if (gHook != nullptr) {
    return;
  }
  gHook = platform::Windows().SetKeyboardHook(&KeyboardHookProc, PluginInstance);
}

void RemoveKeyboardHook() {
  if (gHook != nullptr) {
    platform::Windows().Unhook(gHook);
    gHook = nullptr;
  }
  PressKeys = TPressKeys{};
}

bool KeyboardHookInstalled() {
  return gHook != nullptr;
}

} // namespace qev::ext
