// A language text as the command system shows it: empty while no language is loaded (the model's
// LangText answers the key itself then, which must not reach the user from here).
#pragma once

#include "extension/host/language.h"

#include <string>
#include <string_view>

namespace qev::ext {

inline std::string LoadedLangText(std::string_view key) {
  return lang ? lang->get(key, g_male) : std::string();
}

} // namespace qev::ext
