// Shortcut texts and the hot-key registry.
#include "platform/ui/shortcuts.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace qev::platform::ui {

namespace {

// Key names from four constant sources are merged at compile time into one table indexed by
// virtual key code, and both directions of the text conversion use it. ShortCutToText looks a name
// up by the code's low byte and puts the modifier prefixes before it; TextToShortCut strips those
// prefixes and searches the table for what is left. WithKeySides and KeyCharacter work on a key's
// modifiers alone or with its code and do not touch the table.
constexpr std::pair<int, std::string_view> KeyNames[] = {
    {8, "BkSp"},  {9, "Tab"},    {13, "Enter"}, {27, "Esc"},  {32, "Space"},
    {33, "PgUp"}, {34, "PgDn"},  {35, "End"},   {36, "Home"}, {37, "Left"},
    {38, "Up"},   {39, "Right"}, {40, "Down"},  {45, "Ins"},  {46, "Del"},
};

// The names the platform's keyboard layout gives the other keys (its US layout), fixed here so
// that every system shows the same text. Keys the layout does not name stay unnamed.
constexpr std::pair<int, std::string_view> LayoutKeyNames[] = {
    {0x03, "Break"},
    {0x0C, "Clear"},
    {0x10, "Shift"},
    {0x11, "Ctrl"},
    {0x12, "Alt"},
    {0x13, "Pause"},
    {0x14, "Caps Lock"},
    {0x2C, "Prnt Scrn"},
    {0x5B, "Left Windows"},
    {0x5C, "Right Windows"},
    {0x5D, "Application"},
    {0x5F, "Sleep"},
    {0x60, "Num 0"},
    {0x61, "Num 1"},
    {0x62, "Num 2"},
    {0x63, "Num 3"},
    {0x64, "Num 4"},
    {0x65, "Num 5"},
    {0x66, "Num 6"},
    {0x67, "Num 7"},
    {0x68, "Num 8"},
    {0x69, "Num 9"},
    {0x6A, "Num *"},
    {0x6B, "Num +"},
    {0x6D, "Num -"},
    {0x6E, "Num Del"},
    {0x6F, "Num /"},
    {0x90, "Num Lock"},
    {0x91, "Scroll Lock"},
    {0xA0, "Left Shift"},
    {0xA1, "Right Shift"},
    {0xA2, "Left Ctrl"},
    {0xA3, "Right Ctrl"},
    {0xA4, "Left Alt"},
    {0xA5, "Right Alt"},
    {0xBA, ";"},
    {0xBB, "="},
    {0xBC, ","},
    {0xBD, "-"},
    {0xBE, "."},
    {0xBF, "/"},
    {0xC0, "`"},
    {0xDB, "["},
    {0xDC, "\\"},
    {0xDD, "]"},
    {0xDE, "'"},
};

constexpr std::string_view FunctionKeyNames[24] = {
    "F1",  "F2",  "F3",  "F4",  "F5",  "F6",  "F7",  "F8",  "F9",  "F10", "F11", "F12",
    "F13", "F14", "F15", "F16", "F17", "F18", "F19", "F20", "F21", "F22", "F23", "F24"};
constexpr std::string_view OwnCharacters = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// Every key's name in one table: a shortcut's text is made on every menu paint and every
// short-cut edit.
constexpr std::array<std::string_view, 256> MakeKeyNameTable() {
  std::array<std::string_view, 256> names{};
  for (const auto& [code, name] : LayoutKeyNames) {
    names[static_cast<size_t>(code)] = name;
  }
  // The four sources name different codes, so their order does not matter now; a code listed twice
  // would keep the name written last.
  for (const auto& [code, name] : KeyNames) {
    names[static_cast<size_t>(code)] = name;
  }
  for (size_t i = 0; i < OwnCharacters.size(); ++i) {
    // A digit's or capital letter's character code is also its key code, so 'A' fills entry 65.
    // The view points into the constant string and stays valid.
    names[static_cast<unsigned char>(OwnCharacters[i])] = OwnCharacters.substr(i, 1);
  }
  for (size_t i = 0; i < 24; ++i) {
    // F1 is key 112, so F5 lands on 116 and F24 on 135.
    names[112 + i] = FunctionKeyNames[i];
  }
  return names;
}
constexpr std::array<std::string_view, 256> KeyNameTable = MakeKeyNameTable();

struct Modifier {
  std::string_view prefix;
  int bit;
};
// The order here is the order of the prefixes in a shortcut's text.
constexpr Modifier Modifiers[] = {{"Ctrl+", ScCtrl}, {"Alt+", ScAlt}, {"Shift+", ScShift}};

std::string_view KeyName(int key) {
  // The mask drops modifier bits and keeps the index inside the table's 256 entries. A key without
  // a name gives an empty view.
  return KeyNameTable[static_cast<size_t>(key & 0xFF)];
}

bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // The casts matter: tolower is undefined for a negative char, which a byte above 127
           // can be.
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

int KeyOfName(std::string_view name) {
  // Starts at 1 because 0 is the answer for "no such key".
  for (int key = 1; key < 256; ++key) {
    const std::string_view known = KeyName(key);
    // Without the check for an empty entry, an empty text would match the first unnamed key.
    if (!known.empty() && SameText(known, name)) {
      return key;
    }
  }
  return 0;
}

} // namespace

int WithKeySides(int modifiers) {
  struct Kind {
    int modifier, left, right;
  };
  static constexpr Kind Kinds[] = {{ScShift, KsLeftShift, KsRightShift},
                                   {ScCtrl, KsLeftCtrl, KsRightCtrl},
                                   {ScAlt, KsLeftAlt, KsRightAlt}};
  for (const Kind& kind : Kinds) {
    // A side already given wins, so the left key is filled in only when neither side is set.
    // KsRightShift alone (0x020000) becomes 0x022000, and ScCtrl alone (0x4000) becomes 0x044000.
    // Running the result through again changes nothing.
    if ((modifiers & (kind.left | kind.right)) != 0) {
      modifiers |= kind.modifier;
    } else if ((modifiers & kind.modifier) != 0) {
      modifiers |= kind.left;
    }
  }
  return modifiers;
}

char32_t KeyCharacter(int key, int modifiers) {
  const bool ctrl = (modifiers & ScCtrl) != 0;
  const bool shift = (modifiers & ScShift) != 0;
  if (key >= 'A' && key <= 'Z') {
    // Ctrl is tested before Shift: C with Ctrl gives 67 - 65 + 1 = 3, with or without Shift. Plain
    // C gives 99, the small letter.
    return ctrl ? static_cast<char32_t>(key - 'A' + 1)
                : static_cast<char32_t>(shift ? key : key - 'A' + 'a');
  }
  if (ctrl) {
    return 0;
  }
  if ((key >= '0' && key <= '9') || key == ' ') {
    return static_cast<char32_t>(key);
  }
  // The punctuation keys of the US layout, plain and with Shift.
  struct Punctuation {
    int key;
    char32_t plain, shifted;
  };
  static constexpr Punctuation Keys[] = {
      {0xBA, U';', U':'},  {0xBB, U'=', U'+'}, {0xBC, U',', U'<'},  {0xBD, U'-', U'_'},
      {0xBE, U'.', U'>'},  {0xBF, U'/', U'?'}, {0xC0, U'`', U'~'},  {0xDB, U'[', U'{'},
      {0xDC, U'\\', U'|'}, {0xDD, U']', U'}'}, {0xDE, U'\'', U'"'},
  };
  for (const Punctuation& p : Keys) {
    if (p.key == key) {
      return shift ? p.shifted : p.plain;
    }
  }
  return 0;
}

std::string ShortCutToText(int shortCut) {
  const std::string_view name = KeyName(shortCut & 0xFF);
  // A code with modifiers but no named key gives an empty text, not a bare "Ctrl+".
  if (name.empty()) {
    return {};
  }
  std::string text;
  text.reserve(sizeof("Ctrl+Alt+Shift+") + name.size());
  for (const Modifier& m : Modifiers) {
    if (shortCut & m.bit) {
      text += m.prefix;
    }
  }
  text += name;
  return text;
}

int TextToShortCut(std::string_view text) {
  int modifiers = 0;
  // Repeats until a full pass strips nothing, which is what allows any order. "alt+shift+ctrl+c"
  // loses "alt+" and "shift+" in the first pass and "ctrl+" in the second; "c" is key 0x43, so the
  // code is 0xE043.
  for (;;) {
    bool found = false;
    for (const Modifier& m : Modifiers) {
      // The text must be longer than the prefix, so something is left to name the key; "Ctrl+"
      // alone stays whole, matches no key and gives 0.
      if (text.size() > m.prefix.size() && SameText(text.substr(0, m.prefix.size()), m.prefix)) {
        modifiers |= m.bit;
        text.remove_prefix(m.prefix.size());
        found = true;
      }
    }
    if (!found) {
      break;
    }
  }
  const int key = KeyOfName(text);
  return key == 0 ? 0 : key | modifiers;
}

} // namespace qev::platform::ui
