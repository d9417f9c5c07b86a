// Shortcut codes (virtual key in bits 0 to 7, 0x2000 Shift, 0x4000 Ctrl, 0x8000 Alt) with their
// texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qev::platform::ui {

inline constexpr int ScShift = 0x2000;
inline constexpr int ScCtrl = 0x4000;
inline constexpr int ScAlt = 0x8000;
inline constexpr int ScModifiers = ScShift | ScCtrl | ScAlt;

// Which key of each modifier is held, the left or the right one (push-to-talk tells them apart).
// They travel beside ScShift, ScCtrl and ScAlt in a key's modifiers and are never part of a
// shortcut code. Where no side is given (a display that cannot tell, a caller that does not care)
// the left key is meant.
inline constexpr int KsLeftShift = 0x010000, KsRightShift = 0x020000;
inline constexpr int KsLeftCtrl = 0x040000, KsRightCtrl = 0x080000;
inline constexpr int KsLeftAlt = 0x100000, KsRightAlt = 0x200000;
inline constexpr int KsSides = 0x3F0000;

// The modifiers completed both ways: the modifier of every side held, and the left side of every
// modifier held without a side.
int WithKeySides(int modifiers);

// The character a key types with the modifiers held (ScShift, ScCtrl) as the simulated system's
// keyboard gives it (the US layout): letters (Ctrl+letter the control characters 1 to 26), digits,
// space and punctuation; 0 for a key that types nothing (arrows, function keys, Tab, Escape).
// Enter and Backspace are keys of their own here and give 0 too. A display's own text input
// stands in for it wherever there is one (Form::Type).
char32_t KeyCharacter(int key, int modifiers);

// "Ctrl+", "Alt+" and "Shift+" (in this order, each when its bit is set) and the key's name;
// empty when the key has no name.
std::string ShortCutToText(int shortCut);
// The code of a text such as "Ctrl+F5" or "alt+shift+ctrl+c": modifiers in any order and case;
// 0 when the text names no key.
int TextToShortCut(std::string_view text);

} // namespace qev::platform::ui
