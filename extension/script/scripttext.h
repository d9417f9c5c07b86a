// Character-aware helpers over UTF-8 text for the library functions: positions of characters and
// case mapping of the Latin, Greek and Cyrillic letters that algorithm texts use.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qev::ext::script {

// Byte offsets of each character's start, followed by the text's size.
std::vector<size_t> CharStarts(std::string_view text);
std::string CaseMap(std::string_view text, bool toUpper);
// Negative, zero or positive, ignoring letter case.
int CompareTextIgnoringCase(std::string_view a, std::string_view b);

} // namespace qev::ext::script
