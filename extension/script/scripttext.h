// Character-aware helpers over UTF-8 text for the library functions: positions of characters and
// case mapping of the Latin, Greek and Cyrillic letters that algorithm texts use.
#pragma once

#include "extension/script/value.h"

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

// Characters of a text value by position without walking from its start each time: the first
// reading learns the text's shape and where every CharMarkStep-th character starts, and keeps
// that with the text (StringBox). Counts and offsets of malformed texts, and anything of texts
// too long for the marks, are found by walking, as the functions above do.
inline constexpr size_t CharMarkStep = 16;
// Learns the text's shape and count now, if it is not known yet.
void LearnText(const StringBox& text);
size_t CharCountOf(const StringBox& text);
// The byte offset of character `index` (from 0); the text's size when it has no such character.
size_t CharOffsetOfLearned(const StringBox& text, size_t index);
inline size_t CharOffsetOf(const StringBox& text, size_t index) {
  if (text.Shape == TextShape::Ascii)
    return index < text.Size ? index : text.Size;
  return CharOffsetOfLearned(text, index);
}
// The number of characters before byte `offset` of the text.
size_t CharIndexOf(const StringBox& text, size_t offset);
// The character `index` (from 1) as indexing a text reads it: a lead byte and the continuation
// bytes it announces, as far as the text goes; false when there is no such character.
bool CharAtPosition(const StringBox& text, int64_t index, std::string_view& out);

std::string CaseMap(std::string_view text, bool toUpper);
// Negative, zero or positive, ignoring letter case: the order of the upper-case forms' bytes,
// found without making them.
int CompareTextIgnoringCase(std::string_view a, std::string_view b);
bool SameTextIgnoringCase(std::string_view a, std::string_view b);

} // namespace qev::ext::script
