// UTF-8 and the UTF-16 of the Windows API. Texts stay UTF-8 everywhere in the project; the
// Windows backends convert at the call and nowhere else.
#pragma once

#include <string>
#include <string_view>

namespace qev::platform {

// Invalid UTF-8 becomes U+FFFD, as the system's own conversion does.
std::wstring WideFromUtf8(std::string_view text);
std::string Utf8FromWide(std::wstring_view text);

} // namespace qev::platform
