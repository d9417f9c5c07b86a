// OpenSSL's generator (a per-process generator the library seeds from the kernel), opened with the
// library; the kernel's own when libcrypto cannot be loaded.
#include "common/random.h"

#include "common/libcrypto.posix.h"

#include <cerrno>
#include <climits>
#include <openssl/rand.h>
#include <sys/random.h>

namespace qev::common {

bool SecureRandomBytes(void* out, size_t size) {
  static const auto randBytes = QEV_CRYPTO_FUNCTION(RAND_bytes);
  auto* bytes = static_cast<unsigned char*>(out);
  if (randBytes) {
    while (size > 0) {
      const int piece = static_cast<int>(size < INT_MAX ? size : INT_MAX);
      if (randBytes(bytes, piece) != 1)
        break;
      bytes += piece;
      size -= static_cast<size_t>(piece);
    }
    if (size == 0)
      return true;
  }
  while (size > 0) {
    const ssize_t got = getrandom(bytes, size, 0);
    if (got < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    bytes += got;
    size -= static_cast<size_t>(got);
  }
  return true;
}

} // namespace qev::common
