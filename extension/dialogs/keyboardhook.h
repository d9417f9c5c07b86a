// The keyboard hook on REAPER's UI thread: the held-key state the command system's multi-press,
// long press and key chains read, and the speech interrupt at every key-down. The command system
// sits above the dialogs, so the release of keys reaches it through a handler it installs here.
#pragma once

#include "platform/win.h"

#include <cstdint>
#include <vector>

namespace qev::ext {

// The key part of the shared press state. The hook writes it; the command system reads it and
// writes the armed-key count and the two flags as well.
struct TPressKeys {
  // Distinct keys now down, as counted from the hook's key events.
  int HeldKeyCount = 0;
  // The held-key count when a long press was armed; 0 when none is.
  int ArmedKeyCount = 0;
  // The current physical press has been taken: every further command of it answers handled.
  bool PressArmed = false;
  // A key went up since the last command the release handling or a chain timer ran.
  bool KeysReleased = true;
  // The virtual-key codes held down, in press order; a key that comes down again while listed is
  // an auto-repeat.
  std::vector<std::uint16_t> HeldKeys;
};
extern TPressKeys PressKeys;

// What the command system does when a key goes up.
class TKeyReleaseHandler {
public:
  virtual ~TKeyReleaseHandler() = default;
  // TSectionCommon.KeysReleased.
  virtual bool KeysReleased() = 0;
  // TSectionCommon.CancelKeychain.
  virtual void CancelKeychain() = 0;
};
// Null removes it; the hook then only keeps the key state.
void SetKeyReleaseHandler(TKeyReleaseHandler* handler);

// One key event (down: bit 31 of the flags clear). True when the key is consumed; keeping the key
// state consumes nothing.
bool KeyboardHookProc(platform::WParam virtualKey, platform::LParam flags);

// What a key translated through a dialog's sections did, shared with the command system's
// linked actions: the menu command it asked for, whether a translation is under way, and whether
// it ran one of REAPER's actions instead.
struct TMenuAcceleratorState {
  std::int32_t PendingCommand = 0;
  bool Translating = false;
  bool LinkedAction = false;
};
TMenuAcceleratorState& MenuAccelerators();
// The item of the top dialog's pop-up menu linked to the command is clicked, when a dialog is
// active; the linked-action flag is cleared first.
void ClickMenuCommand(std::int32_t command);

// The key handler of the top dialog; true when it consumed the key.
bool DialogKeyDown(std::uint16_t virtualKey, platform::LParam flags, bool down);

// The key code REAPER's main section gets for the Applications key over its views.
inline constexpr platform::WParam AppsContextMenuCommand = 33017;

// Installs the hook for the UI thread once, with the extension's module handle; removing it also
// forgets the key state.
void InstallKeyboardHook();
void RemoveKeyboardHook();
bool KeyboardHookInstalled();

} // namespace qev::ext
