// Message digests as the upper-case hexadecimal texts that both libraries store and send: log-in
// hashes, package checks and the key material of the client's string encryption.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace qev::common {

using Sha256Digest = std::array<uint8_t, 32>;

std::string Md5Hex(std::string_view bytes);
std::string Sha1Hex(std::string_view bytes);
// The same without the processor's SHA instructions, which Sha1Hex takes where there are some.
std::string Sha1HexPortable(std::string_view bytes);
std::string Sha256Hex(std::string_view bytes);

Sha256Digest Sha256(std::string_view bytes);

// Upper-case hexadecimal, two digits per byte.
std::string HexUpper(std::string_view bytes);

} // namespace qev::common
