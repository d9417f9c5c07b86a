// The system's cryptographic provider (CryptoAPI, which Wine has too, as the ciphers use it).
#include "common/random.h"

#include <mutex>

#include <windows.h>
// wincrypt.h builds on the types windows.h declares, so it comes after it.
#include <wincrypt.h>

namespace qev::common {

bool SecureRandomBytes(void* out, size_t size) {
  // Acquiring the provider loads and sets it up, which costs far more than a draw: a deck's
  // shuffle refills its buffer of draws thousands of times, and acquiring the provider for each
  // refill held a shuffle for seconds (minutes under Wine). It is acquired once, on first use,
  // and kept for the life of the process; a failed acquisition is tried again on the next call.
  // The lock keeps the acquisition single and the draws of several threads apart.
  static std::mutex lock;
  static HCRYPTPROV provider = 0;
  std::lock_guard<std::mutex> guard(lock);
  if (provider == 0 &&
      !CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT)) {
    provider = 0;
    return false;
  }
  auto* bytes = static_cast<BYTE*>(out);
  while (size > 0) {
    const DWORD piece = static_cast<DWORD>(size < 0x10000000 ? size : 0x10000000);
    if (!CryptGenRandom(provider, piece, bytes))
      return false;
    bytes += piece;
    size -= piece;
  }
  return true;
}

} // namespace qev::common
