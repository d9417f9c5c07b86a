// Character-aware helpers over UTF-8 text for the library functions: positions of characters and
// case mapping of the Latin, Greek and Cyrillic letters that algorithm texts use.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qev::ext::script {

// Byte offsets of each character's start, followed by the text's size.
std::vector<size_t> CharStarts(std::string_view text);
// Number of characters (a malformed byte counts as one).
size_t CharCount(std::string_view text);
// The byte offset `count` characters after byte `at` (which starts a character), at most the
// text's size.
size_t SkipChars(std::string_view text, size_t at, int64_t count);
std::string CaseMap(std::string_view text, bool toUpper);
// Negative, zero or positive, ignoring letter case: the order of the upper-case forms' bytes,
// found without making them.
int CompareTextIgnoringCase(std::string_view a, std::string_view b);
bool SameTextIgnoringCase(std::string_view a, std::string_view b);

} // namespace qev::ext::script
