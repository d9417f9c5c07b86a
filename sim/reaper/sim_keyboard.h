// The simulated REAPER's keyboard: the key bindings of the KEY lines of reaper-kb.ini, and the
// translation of a key that reaches REAPER's window into the action bound to it in the focused
// section, run as REAPER runs actions (the extensions' command hooks first).
#pragma once

#include "platform/win.h"
#include "sim/reaper/sim_reaper.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qev::sim {

// The virtual keys of the modifiers.
inline constexpr int VkShift = 0x10, VkControl = 0x11, VkMenu = 0x12, VkLWin = 0x5B, VkRWin = 0x5C;

struct KeyBinding {
  int Flags = 0;       // REAPER's accelerator flags: 1 virtual key, 4 Shift, 8 Ctrl, 16 Alt, 32 Win
  int Key = 0;         // the virtual-key code
  std::string Command; // a decimal id or a named command ("_QEV_NEXT")
  int Section = 0;     // the key section's unique id
};

// The KEY lines of a reaper-kb.ini text; other lines and malformed KEY lines are skipped.
std::vector<KeyBinding> ParseKeyBindings(std::string_view text);

// REAPER's "Track: Go to next track" (40285) and "Go to previous track" (40286) on the current
// project: the one track after (before) the first selected one becomes selected and last touched,
// staying at the ends; with none selected, the first track. False for any other action.
bool RunTrackNavigation(int command);

class SimKeyboard {
public:
  // Reads `<resource path>/reaper-kb.ini` when it exists and watches the UI loop's key messages.
  SimKeyboard(SimReaper& reaper, const std::string& resourcePath);
  ~SimKeyboard();
  SimKeyboard(const SimKeyboard&) = delete;
  SimKeyboard& operator=(const SimKeyboard&) = delete;

  // The keyboard whose bindings REAPER's kbd_translateAccelerator looks up now (the last made
  // and still alive), or null.
  static const SimKeyboard* Current();

  const std::vector<KeyBinding>& Bindings() const { return fBindings; }
  // The action id bound to a key with the modifiers now held in a section; 0 for none.
  int BoundAction(int virtualKey, int section) const;

private:
  void OnMessage(platform::Message& message);

  SimReaper& fReaper;
  std::vector<KeyBinding> fBindings;
  platform::HookHandle fHook = nullptr;
};

} // namespace qev::sim
