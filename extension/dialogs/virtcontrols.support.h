// The settings, texts and keys the dialogs read, in one place: the virtual_dialogs settings of
// the main file and of the current profile, the language texts, the modifier keys.
#pragma once

#include "extension/host/glob.h"
#include "extension/model/modelbase.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace qev::ext {

enum class TNavigationArrow { Horizontal, Vertical, None };

TNavigationArrow NavigationArrow();
bool CyclicMovement();
bool UseQuietMode();
// "0.01 DB" 0, "0.1 DB" 1, "1 DB" 2.
int InitialVolumeStep();
bool SpeakTypeControl();
// midi_editor/force_save_changes, registered by the MIDI editor; off while it is not.
bool ForceSaveChanges();
bool SpeakPosition();

// TLang.getNum in the male gender.
std::string LangNum(std::string_view key, std::int32_t number);
// The text of _app_n_of_n for n of m.
std::string NOfN(int n, int m);

struct TModifiers {
  bool Shift = false;
  bool Ctrl = false;
  bool Alt = false;
  bool Win = false;
  int Count() const { return int{Shift} + int{Ctrl} + int{Alt}; }
};
TModifiers ReadModifiers();

// Lower case of UTF-8 text, Latin, Greek and Cyrillic letters included.
std::string LowerUtf8(std::string_view text);
// The text a key types (Shift as given) on the keyboard layout, trimmed; on a US layout when the
// platform gives none. Empty for keys that type nothing.
std::string KeyText(std::uint16_t key, bool shift);
std::string UsKeyText(std::uint16_t key, bool shift);

namespace vk {
inline constexpr std::uint16_t Back = 0x08, Tab = 0x09, Return = 0x0D, Shift = 0x10, Control = 0x11,
                               Menu = 0x12, Capital = 0x14, Escape = 0x1B, Space = 0x20,
                               Prior = 0x21, Next = 0x22, End = 0x23, Home = 0x24, Left = 0x25,
                               Up = 0x26, Right = 0x27, Down = 0x28, LWin = 0x5B, RWin = 0x5C,
                               Apps = 0x5D, F5 = 0x74;
} // namespace vk

} // namespace qev::ext
