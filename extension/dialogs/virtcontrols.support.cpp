/*
 * Gives the dialogs their settings, counted texts, modifier state and key texts as plain values.
 * The settings getters look their parameter up afresh on each call, from conf or, for the two
 * speech settings, from the current profile, so nothing is cached here and an absent manager,
 * section or parameter yields a fallback instead of an error. NOfN fills the language's pattern,
 * and KeyText asks the keyboard layout before it turns to UsKeyText.
 */
#include "extension/dialogs/virtcontrols.support.h"

#include "extension/host/configuration.h"
#include "extension/host/funcs.h"
#include "extension/host/language.h"
#include "extension/host/profiles.h"
#include "platform/win.h"

#include <algorithm>
#include <cstdio>

namespace qev::ext {

namespace {

// A setting of section virtual_dialogs of a manager, or nothing while it is not registered.
const TConfigParam* Setting(const TConfigManager* manager, std::string_view key) {
  // This test must come before Sections, which creates a section it does not find: without it a
  // mere read would add an empty virtual_dialogs section to the manager.
  if (manager == nullptr || !manager->SectionExists("virtual_dialogs")) {
    return nullptr;
  }
  return const_cast<TConfigManager*>(manager)->Sections("virtual_dialogs").ParamByName(key);
}

bool Flag(const TConfigManager* manager, std::string_view key, bool fallback) {
  const TConfigParam* param = Setting(manager, key);
  return param != nullptr ? ValueAsBool(param->Value()) : fallback;
}

// An enumeration's item index, whether the value is held as the index or as the item's text.
int EnumIndex(std::string_view key) {
  const TConfigParam* param = Setting(conf.get(), key);
  // Index 0 for an unregistered setting makes NavigationArrow answer Horizontal and
  // InitialVolumeStep the finest step.
  return param != nullptr ? param->EnumIndex() : 0;
}

bool Down(int key) {
  // The sign bit tells that the key is held; the low bit is only the toggle state, so a result of
  // 1 is not down.
  return platform::Windows().GetKeyState(key) < 0;
}

} // namespace

TNavigationArrow NavigationArrow() {
  switch (EnumIndex("navigation_arrow")) {
  case 1:
    return TNavigationArrow::Vertical;
  case 2:
    return TNavigationArrow::None;
  default:
    return TNavigationArrow::Horizontal;
  }
}

bool CyclicMovement() {
  return Flag(conf.get(), "cyclic_movement", true);
}

bool UseQuietMode() {
  return Flag(conf.get(), "use_quiet_mode", false);
}

int InitialVolumeStep() {
  // Keeps callers within the three steps: an index of 5 becomes 2, and -1 becomes 0.
  return std::clamp(EnumIndex("initial_volume_step"), 0, 2);
}

bool ForceSaveChanges() {
  if (!conf || !conf->SectionExists("midi_editor")) {
    return false;
  }
  const TConfigParam* param = conf->Sections("midi_editor").ParamByName("force_save_changes");
  return param != nullptr && ValueAsBool(param->Value());
}

bool SpeakTypeControl() {
  return Flag(profile.get(), "speak_type_control", true);
}

bool SpeakPosition() {
  return Flag(profile.get(), "speak_position", false);
}

std::string LangNum(std::string_view key, std::int32_t number) {
  return qev::ext::LangNum(key, g_male, number);
}

std::string NOfN(int n, int m) {
  std::string pattern = LangText("_app_n_of_n");
  // The text holds two "%d"; without a language, "n of n" becomes "n of m".
  std::string out;
  int filled = 0;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    // The first "%d" takes n, the second m, and a further one is copied as it stands: "%d / %d"
    // with 2 and 5 gives "2 / 5".
    if (pattern.compare(i, 2, "%d") == 0 && filled < 2) {
      out += std::to_string(filled == 0 ? n : m);
      ++filled;
      ++i;
    } else {
      out += pattern[i];
    }
  }
  if (filled == 0) {
    out = std::to_string(n) + " of " + std::to_string(m);
  }
  return out;
}

TModifiers ReadModifiers() {
  TModifiers m;
  m.Shift = Down(vk::Shift);
  m.Ctrl = Down(vk::Control);
  m.Alt = Down(vk::Menu);
  m.Win = Down(vk::LWin) || Down(vk::RWin);
  return m;
}

std::string LowerUtf8(std::string_view text) {
  return LowerCaseUtf8(text);
}

std::string KeyText(std::uint16_t key, bool shift) {
  // The user's own layout first; the US table when the system gives none.
  std::string own = platform::Windows().KeyboardLayoutText(key, shift);
  // The cast keeps the bytes of UTF-8 letters, 0x80 and above, from being negative where char is
  // signed and so trimmed as blanks.
  while (!own.empty() && static_cast<unsigned char>(own.back()) <= ' ') {
    own.pop_back();
  }
  while (!own.empty() && static_cast<unsigned char>(own.front()) <= ' ') {
    own.erase(0, 1);
  }
  if (!own.empty()) {
    return own;
  }
  return UsKeyText(key, shift);
}

std::string UsKeyText(std::uint16_t key, bool shift) {
  // Letter and digit key codes equal their ASCII characters, so 'C' needs only the shift to lower
  // case.
  if (key >= 'A' && key <= 'Z') {
    return std::string(1, static_cast<char>(shift ? key : key - 'A' + 'a'));
  }
  if (key >= '0' && key <= '9') {
    static constexpr char shifted[] = ")!@#$%^&*(";
    return std::string(1, shift ? shifted[key - '0'] : static_cast<char>(key));
  }
  struct Punct {
    std::uint16_t Key;
    char Plain, Shifted;
  };
  static constexpr Punct punct[] = {{0xBA, ';', ':'},  {0xBC, ',', '<'}, {0xBE, '.', '>'},
                                    {0xBF, '/', '?'},  {0xC0, '`', '~'}, {0xDB, '[', '{'},
                                    {0xDC, '\\', '|'}, {0xDD, ']', '}'}, {0xDE, '\'', '"'}};
  for (const Punct& p : punct) {
    if (p.Key == key) {
      return std::string(1, shift ? p.Shifted : p.Plain);
    }
  }
  return {};
}

} // namespace qev::ext
