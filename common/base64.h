// Base64 with the standard alphabet and "=" padding. Writers can break the text into lines of a
// fixed length ended by CR LF; the reader skips every character outside the alphabet, so line
// breaks of any kind (and the "%" some peers write for them, once mapped) never matter.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qev::common {

// lineLength 0 writes one line; otherwise CR LF follows every complete line of that length.
std::string Base64Encode(std::string_view bytes, size_t lineLength = 0);

// Decodes what it can: characters outside the alphabet are skipped, decoding stops at the first
// "=", and a lone trailing sextet (too short for a byte) is dropped.
std::string Base64Decode(std::string_view text);

} // namespace qev::common
