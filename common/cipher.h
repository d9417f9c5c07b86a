// AES-256 from whatever the system offers (OpenSSL on Linux, the system's cryptographic provider
// on Windows), with the same bytes out of both: stored secrets move between the two.
#pragma once

#include "common/digest.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qev::common {

using AesBlock = std::array<uint8_t, 16>;

// The encryption of one block in ECB mode; false when the system cannot make it.
bool Aes256EncryptBlock(const Sha256Digest& key, const AesBlock& block, AesBlock& out);

enum class CipherDirection { Encrypt, Decrypt };

// `input` run through AES-256 in CFB mode with 8-bit feedback (as many bytes out as in); empty
// on failure.
std::string Aes256Cfb8(const Sha256Digest& key, const AesBlock& iv, std::string_view input,
                       CipherDirection direction);

// Overwrites key material in a way the compiler keeps.
void WipeBytes(void* bytes, std::size_t length);

} // namespace qev::common
