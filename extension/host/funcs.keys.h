// Keys in REAPER's terms: a 16-bit key code (virtual-key code in the low byte, bit 15 marking an
// extended key) and 16-bit accelerator flags, with the texts that name them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qev::ext {

inline constexpr std::uint16_t KeyExtended = 0x8000;
inline constexpr std::uint16_t ModVirtKey = 1, ModShift = 4, ModCtrl = 8, ModAlt = 16, ModWin = 32;

// REAPER's accelerator record, laid out as the Windows one.
struct TAccel {
  std::uint8_t fVirt;
  std::uint16_t key;
  std::uint16_t cmd;
};
// REAPER's kbd_formatKeyName.
using TFormatKeyNameProc = void (*)(TAccel* accel, char* text);

// The virtual-key code of a key name (compared without regard to case), or 0.
int KeyCodeOfName(std::string_view name);
// The key name of a virtual-key code, or empty.
std::string_view KeyNameOfCode(int code);

// Parses texts such as "Ctrl + Shift + A", "Win+Ctrl+num 5" or "numpad Home" into the key code
// and the flags REAPER's key bindings use; false, with the outputs untouched, when the text
// names no key.
bool ParseKeyName(std::string_view name, std::uint16_t& key, std::uint16_t& mods);
// REAPER's own text of the key with its modifiers.
std::string FormatKeyName(std::uint16_t key, std::uint16_t mods);
// The spoken name of the two keys whose characters screen readers skip; other texts unchanged.
std::string KeyCharName(std::string_view keyChar);

} // namespace qev::ext
