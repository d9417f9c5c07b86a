// The keymap documentation's marker expansion as two plain passes over whole strings: every
// command marker of the text, then every link marker of the result. Each marker's own expansion
// is what CommandDocHtml makes of the marker alone. The tests and the fuzz target hold the real
// expansion, which never copies the text whole, against it.
#pragma once

#include "extension/host/funcs.shortcuts.h"

#include <string>
#include <string_view>

namespace qev::ext::testing {

inline std::string TwoPassDocReference(std::string_view text, std::string_view keymap,
                                       const TSectionSetView& set) {
  const auto pass = [](std::string_view input, std::string_view start, const auto& expand) {
    std::string result;
    std::size_t from = 0;
    for (;;) {
      const std::size_t begin = input.find(start, from);
      const std::size_t close =
          begin == std::string_view::npos ? begin : input.find('}', begin + start.size());
      if (close == std::string_view::npos) {
        return result.append(input.substr(from));
      }
      result.append(input.substr(from, begin - from));
      result += expand(input.substr(begin + start.size(), close - begin - start.size()));
      from = close + 1;
    }
  };
  const std::string commands = pass(text, "{$a=", [&](std::string_view inner) {
    return CommandDocHtml("{$a=" + std::string(inner) + "}", keymap, &set);
  });
  return pass(commands, "{$l=", [&](std::string_view inner) {
    return CommandDocHtml("{$l=" + std::string(inner) + "}", keymap, &set);
  });
}

} // namespace qev::ext::testing
