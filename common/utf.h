// Conversions between the extension's UTF-8 text and the client's UTF-16 text. Both directions
// accept any input: malformed sequences become U+FFFD instead of failing, because text arrives
// from files, the network and scripts.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qev::common {

// One step of UTF-8 decoding. Malformed input (a stray or invalid byte, an overlong form, an
// encoded surrogate, a sequence cut short) takes one byte and reads as U+FFFD with Valid false,
// so a caller that keeps such bytes as they are can tell them from a real U+FFFD.
struct TUtf8Char {
  char32_t CodePoint;
  size_t Length;
  bool Valid;
};
// The character that starts at text[at]; at must be below text.size().
TUtf8Char DecodeUtf8(std::string_view text, size_t at);
// Appends the code point's UTF-8 form (code points above U+10FFFF are not checked for).
void AppendUtf8(std::string& out, char32_t codePoint);

std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

// Whether the bytes are UTF-8 throughout (DecodeUtf8 finds nothing malformed).
bool IsUtf8(std::string_view text);

// Number of code points in UTF-8 text (malformed bytes count one each).
size_t Utf8Length(std::string_view text);

} // namespace qev::common
