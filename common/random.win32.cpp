// The system's cryptographic provider (CryptoAPI, which Wine has too, as the ciphers use it).
#include "common/random.h"

#include <windows.h>
// wincrypt.h builds on the types windows.h declares, so it comes after it.
#include <wincrypt.h>

namespace qev::common {

bool SecureRandomBytes(void* out, size_t size) {
  HCRYPTPROV provider = 0;
  if (!CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT))
    return false;
  auto* bytes = static_cast<BYTE*>(out);
  bool ok = true;
  while (ok && size > 0) {
    const DWORD piece = static_cast<DWORD>(size < 0x10000000 ? size : 0x10000000);
    ok = CryptGenRandom(provider, piece, bytes) != FALSE;
    bytes += piece;
    size -= piece;
  }
  CryptReleaseContext(provider, 0);
  return ok;
}

} // namespace qev::common
