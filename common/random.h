// Random numbers nobody outside may foresee: the dice and shuffles of served games, and ids an
// outside party must not guess. They come from the system's cryptographic generator, which keeps
// its own state per process, seeded by the system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace qev::common {

// Fills `size` bytes at `out`: on Linux from OpenSSL's generator (or, without libcrypto, the
// kernel's getrandom), on Windows from the system's provider. False when no generator answered;
// the bytes are then not to be used.
bool SecureRandomBytes(void* out, size_t size);

// A number from 0 to range - 1, every one as likely as another; 0 for a range below 2. Nothing
// when no generator answered.
std::optional<uint32_t> SecureRandomBelow(uint32_t range);

} // namespace qev::common
