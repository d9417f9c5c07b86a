// The key scripts of `qev-sim --keys`: keys with their modifiers, how long each is held (a key
// held past the system's repeat delay repeats), and pauses, pressed in the host's time.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qev::sim {

struct ScriptedKey {
  std::string Text;           // as written, for the transcript
  std::vector<int> Modifiers; // virtual-key codes, pressed first and released last
  int VirtualKey = 0;         // 0 for a pause
  long HoldMilliseconds = 50; // how long the key stays down, the pause, or the longest wait
  // "wait-for:_NAME": no key; the loop runs until REAPER knows the named command (an
  // extension registers its commands once its start is done), so that keys after it are not
  // pressed into a start still under way.
  std::string WaitForCommand;
};

// How long a "wait-for" waits at most.
inline constexpr long CommandWaitLimit = 120000;

// "Ctrl+F5 F6:600 pause:300 Shift+0x41": keys separated by blanks, each with its modifiers
// (Shift, Ctrl, Alt, Win) joined by "+", a key name (a letter, a digit, F1 to F24, Space, Enter,
// Tab, Escape, Home, End, Left, Up, Right, Down) or a hexadecimal code, and ":" with the hold in
// milliseconds; "pause:N" waits; "wait-for:_NAME" waits until REAPER knows the command. Nothing
// for a text with a word that is none of these.
std::optional<std::vector<ScriptedKey>> ParseKeyScript(std::string_view script);

// Windows' keyboard repeat: the first repeat after this delay, then one every period.
inline constexpr long KeyRepeatDelay = 500;
inline constexpr long KeyRepeatPeriod = 33;

} // namespace qev::sim
