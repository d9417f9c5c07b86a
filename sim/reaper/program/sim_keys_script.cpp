// Parsing of key scripts.
#include "sim/reaper/program/sim_keys_script.h"

#include <cctype>
#include <charconv>
#include <sstream>

namespace qev::sim {

namespace {

// Splits a script at blanks and turns each word into one ScriptedKey, giving up on the whole
// script at the first word it cannot read. A word is tried as a wait first, then loses the part
// after its colon, and what remains is a pause or modifiers followed by a key. Names are compared
// in upper case, and a code of 0 from the lookups means unknown.
std::string Upper(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return result;
}

// The whole text has to be the number: "600ms" stops at the m and fails, as do an empty text and a
// value too large for long.
bool ReadLong(std::string_view text, long& value, int base = 10) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

int ModifierCode(const std::string& name) {
  if (name == "SHIFT") {
    return 0x10;
  }
  if (name == "CTRL" || name == "CONTROL") {
    return 0x11;
  }
  if (name == "ALT") {
    return 0x12;
  }
  if (name == "WIN") {
    return 0x5B;
  }
  return 0;
}

int KeyCode(const std::string& name) {
  // Tested first, so "F" alone is the letter. For upper-case letters and digits the virtual-key
  // code equals the character code: "A" gives 0x41.
  if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0]))) {
    return name[0];
  }
  long number = 0;
  if (name.size() > 2 && name.starts_with("0X") &&
      ReadLong(std::string_view(name).substr(2), number, 16)) {
    return number > 0 && number < 0x100 ? static_cast<int>(number) : 0;
  }
  if (name.size() > 1 && name[0] == 'F' && ReadLong(std::string_view(name).substr(1), number)) {
    // F5 gives 0x70 + 5 - 1 = 0x74; F0 and F25 give 0.
    return number >= 1 && number <= 24 ? 0x70 + static_cast<int>(number) - 1 : 0;
  }
  struct Named {
    const char* Name;
    int Code;
  };
  constexpr Named names[] = {{"SPACE", 0x20}, {"ENTER", 0x0D}, {"TAB", 0x09},  {"ESCAPE", 0x1B},
                             {"HOME", 0x24},  {"END", 0x23},   {"LEFT", 0x25}, {"UP", 0x26},
                             {"RIGHT", 0x27}, {"DOWN", 0x28}};
  for (const Named& named : names) {
    if (name == named.Name) {
      return named.Code;
    }
  }
  return 0;
}

} // namespace

std::optional<std::vector<ScriptedKey>> ParseKeyScript(std::string_view script) {
  std::vector<ScriptedKey> keys;
  std::istringstream words{std::string(script)};
  for (std::string word; words >> word;) {
    ScriptedKey key;
    key.Text = word;
    if (constexpr std::string_view wait = "WAIT-FOR:";
        word.size() > wait.size() && Upper(word.substr(0, wait.size())) == wait) {
      // Cut from the word as written, since the command name must keep its case.
      key.WaitForCommand = word.substr(wait.size());
      key.HoldMilliseconds = CommandWaitLimit;
      keys.push_back(key);
      continue;
    }
    std::string body = word;
    if (const std::size_t colon = word.find(':'); colon != std::string::npos) {
      body = word.substr(0, colon);
      if (!ReadLong(std::string_view(word).substr(colon + 1), key.HoldMilliseconds) ||
          key.HoldMilliseconds < 0) {
        return std::nullopt;
      }
    }
    const std::string upper = Upper(body);
    if (upper == "PAUSE") {
      keys.push_back(key);
      continue;
    }
    std::size_t start = 0;
    // "Ctrl+Shift+A" adds 0x11, then 0x10, and leaves start at the A. After a trailing plus the
    // key name is empty, and KeyCode's 0 rejects the script.
    for (std::size_t plus = upper.find('+'); plus != std::string::npos;
         plus = upper.find('+', start)) {
      const int modifier = ModifierCode(upper.substr(start, plus - start));
      if (modifier == 0) {
        return std::nullopt;
      }
      key.Modifiers.push_back(modifier);
      start = plus + 1;
    }
    key.VirtualKey = KeyCode(upper.substr(start));
    if (key.VirtualKey == 0) {
      return std::nullopt;
    }
    keys.push_back(key);
  }
  return keys;
}

} // namespace qev::sim
