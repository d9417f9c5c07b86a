// Conversions between the extension's UTF-8 text and the client's UTF-16 text. Both directions
// accept any input: malformed sequences become U+FFFD instead of failing, because text arrives
// from files, the network and scripts.
#pragma once

#include <string>
#include <string_view>

namespace qev::common {

std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

// Number of code points in UTF-8 text (malformed bytes count one each).
size_t Utf8Length(std::string_view text);

} // namespace qev::common
