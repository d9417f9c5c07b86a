// Key texts to REAPER's key codes and flags, and back.
#include "extension/host/funcs.keys.h"

#include "extension/host/funcs.h"
#include "extension/host/language.h"
#include "extension/host/reapersdk.h"

namespace qev::ext {
namespace {

struct TReplacement {
  const char* From;
  const char* To;
};

// REAPER's and the screen readers' spellings of keys, turned into the key names; applied in
// this order, each to its first occurrence.
constexpr TReplacement KeyTextReplacements[] = {
    {"backspace", "bksp"},
    {"caps lock", "capslock"},
    {"insert", "ins"},
    {"delete", "del"},
    {"page up", "pgup"},
    {"page down", "pgdn"},
    {"num 0", "num0"},
    {"num 1", "num1"},
    {"num 2", "num2"},
    {"num 3", "num3"},
    {"num 4", "num4"},
    {"num 5", "num5"},
    {"num 6", "num6"},
    {"num 7", "num7"},
    {"num 8", "num8"},
    {"num 9", "num9"},
    {"numpad 0", "num0"},
    {"numpad 1", "num1"},
    {"numpad 2", "num2"},
    {"numpad 3", "num3"},
    {"numpad 4", "num4"},
    {"numpad 5", "num5"},
    {"numpad 6", "num6"},
    {"numpad 7", "num7"},
    {"numpad 8", "num8"},
    {"numpad 9", "num9"},
    {"num +", "numplus"},
    // Spaces before "+" are gone by now, so REAPER's "Num +" arrives here as "num+".
    {"num+", "numplus"},
    {"num -", "numminus"},
    {"num *", "nummul"},
    {"num /", "numdiv"},
    {"num del", "numdot"},
    {"num enter", "numpad enter"},
    {"<00>", "PrintScreen"},
    // REAPER names the key that shares its code with Pause this way.
    {"pause", "NumLock"},
};

struct TModifierPrefix {
  const char* Text;
  std::uint16_t Flag; // 0: accepted and ignored
};

constexpr TModifierPrefix ModifierPrefixes[] = {
    {"shift+", ModShift}, {"ctrl+", ModCtrl}, {"^", ModCtrl}, {"alt+", ModAlt}, {"meta+", 0},
};

bool ReplaceFirst(std::string& text, std::string_view from, std::string_view to) {
  const size_t at = FindTextAscii(text, from);
  if (at == std::string::npos) {
    return false;
  }
  text.replace(at, from.size(), to);
  return true;
}

void JoinPlusSigns(std::string& text) {
  while (text.find(" +") != std::string::npos) {
    ReplaceAll(text, " +", "+");
  }
  while (text.find("+ ") != std::string::npos) {
    ReplaceAll(text, "+ ", "+");
  }
}

// Takes the modifier prefixes off the front of text; the rest must be exactly one key name.
bool ParseKeyText(std::string_view text, int& code, std::uint16_t& mods) {
  mods = ModVirtKey;
  for (bool found = true; found;) {
    found = false;
    for (const auto& prefix : ModifierPrefixes) {
      const std::string_view p = prefix.Text;
      if (text.size() > p.size() && SameTextAscii(text.substr(0, p.size()), p)) {
        text.remove_prefix(p.size());
        mods |= prefix.Flag;
        found = true;
      }
    }
  }
  code = KeyCodeOfName(text);
  return code != 0;
}

bool IsNavigationCode(int code) {
  return (code >= 33 && code <= 40) || (code >= 44 && code <= 46);
}

} // namespace

bool ParseKeyName(std::string_view name, std::uint16_t& key, std::uint16_t& mods) {
  std::string text(name);
  JoinPlusSigns(text);
  for (const auto& replacement : KeyTextReplacements) {
    ReplaceFirst(text, replacement.From, replacement.To);
  }
  const bool windowsKey = ReplaceFirst(text, "win+", "");
  const bool keypad = ReplaceFirst(text, "numpad ", "");
  int code = 0;
  std::uint16_t flags = 0;
  if (!ParseKeyText(text, code, flags)) {
    return false;
  }
  std::uint16_t result = static_cast<std::uint16_t>(code);
  // Navigation keys are extended when written plainly; the keypad's are not, and any other key
  // marked as the keypad's (its Enter) is.
  if (keypad) {
    result ^= KeyExtended;
  }
  if (IsNavigationCode(code)) {
    result ^= KeyExtended;
  }
  key = result;
  mods = flags | (windowsKey ? ModWin : 0);
  return true;
}

} // namespace qev::ext

namespace qev::ext {

std::string FormatKeyName(std::uint16_t key, std::uint16_t mods) {
  const auto format = reinterpret_cast<TFormatKeyNameProc>(ReaperApi.kbd_formatKeyName);
  if (!format) {
    return {};
  }
  TAccel accel{static_cast<std::uint8_t>(mods & 0xFF), key, 0};
  char buffer[1024] = {};
  format(&accel, buffer);
  buffer[sizeof buffer - 1] = '\0';
  return Trim(buffer);
}

std::string KeyCharName(std::string_view keyChar) {
  if (keyChar == "`") {
    return lang ? lang->Translate("_app_back_apostrophe") : "back apostrophe";
  }
  if (keyChar == "'") {
    return lang ? lang->Translate("_app_apostrophe") : "apostrophe";
  }
  return std::string(keyChar);
}

} // namespace qev::ext
