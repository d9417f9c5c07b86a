// The one-shot digest underneath digest.h, from whatever the system offers: OpenSSL on Linux,
// the system's cryptographic provider on Windows.
#pragma once

#include <string>
#include <string_view>

namespace qev::common {

enum class DigestKind { Md5, Sha1, Sha256 };

// The raw digest of `bytes`; empty when the system cannot make it.
std::string DigestBytes(DigestKind kind, std::string_view bytes);

} // namespace qev::common
