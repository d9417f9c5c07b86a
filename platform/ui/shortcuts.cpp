// Shortcut texts and the hot-key registry.
#include "platform/ui/shortcuts.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace qev::platform::ui {

namespace {

constexpr std::pair<int, std::string_view> KeyNames[] = {
    {8, "BkSp"},  {9, "Tab"},   {13, "Enter"}, {27, "Esc"},   {32, "Space"},
    {33, "PgUp"}, {34, "PgDn"}, {35, "End"},   {36, "Home"},  {37, "Left"},
    {38, "Up"},   {39, "Right"}, {40, "Down"}, {45, "Ins"},   {46, "Del"},
};

struct Modifier {
  std::string_view prefix;
  int bit;
};
constexpr Modifier Modifiers[] = {{"Ctrl+", ScCtrl}, {"Alt+", ScAlt}, {"Shift+", ScShift}};

std::string KeyName(int key) {
  for (const auto& [code, name] : KeyNames) {
    if (code == key) {
      return std::string(name);
    }
  }
  if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) {
    return std::string(1, static_cast<char>(key));
  }
  if (key >= 112 && key <= 135) {
    return "F" + std::to_string(key - 111);
  }
  return {};
}

bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

int KeyOfName(std::string_view name) {
  for (int key = 1; key < 256; ++key) {
    const std::string known = KeyName(key);
    if (!known.empty() && SameText(known, name)) {
      return key;
    }
  }
  return 0;
}

} // namespace

std::string ShortCutToText(int shortCut) {
  const std::string name = KeyName(shortCut & 0xFF);
  if (name.empty()) {
    return {};
  }
  std::string text;
  for (const Modifier& m : Modifiers) {
    if (shortCut & m.bit) {
      text += m.prefix;
    }
  }
  return text + name;
}

int TextToShortCut(std::string_view text) {
  int modifiers = 0;
  for (;;) {
    bool found = false;
    for (const Modifier& m : Modifiers) {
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

bool HotKeyRegistry::Register(std::uintptr_t owner, int id, int shortCut, Handler handler) {
  if (shortCut == 0 || fByKey.contains(shortCut)) {
    return false;
  }
  fByKey[shortCut] = {owner, id, std::move(handler)};
  return true;
}

bool HotKeyRegistry::Unregister(std::uintptr_t owner, int id) {
  return std::erase_if(fByKey, [&](const auto& entry) {
           return entry.second.owner == owner && entry.second.id == id;
         }) > 0;
}

bool HotKeyRegistry::Press(int shortCut) const {
  const auto found = fByKey.find(shortCut);
  if (found == fByKey.end()) {
    return false;
  }
  if (found->second.handler) {
    found->second.handler();
  }
  return true;
}

} // namespace qev::platform::ui
