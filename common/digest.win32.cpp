// One-shot digests through the system's cryptographic provider (CryptoAPI in advapi32, which
// every Windows and Wine has), so that the Windows build needs no OpenSSL.
#include "common/digest.system.h"

#include <algorithm>
#include <windows.h>
// wincrypt.h builds on the types windows.h declares, so it comes after it.
#include <wincrypt.h>

namespace qev::common {

namespace {

ALG_ID AlgorithmOf(DigestKind kind) {
  return kind == DigestKind::Md5 ? CALG_MD5 : kind == DigestKind::Sha1 ? CALG_SHA1 : CALG_SHA_256;
}

// Hashes `bytes` with a provider context; the caller releases both handles.
std::string HashWith(HCRYPTPROV provider, HCRYPTHASH& hash, ALG_ID algorithm,
                     std::string_view bytes) {
  if (!CryptCreateHash(provider, algorithm, 0, 0, &hash)) {
    return {};
  }
  // The call takes a 32-bit length: large inputs go in pieces.
  constexpr std::size_t Piece = 1u << 30;
  for (std::size_t at = 0; at < bytes.size(); at += Piece) {
    const auto length = static_cast<DWORD>(std::min(Piece, bytes.size() - at));
    if (!CryptHashData(hash, reinterpret_cast<const BYTE*>(bytes.data() + at), length, 0)) {
      return {};
    }
  }
  BYTE digest[64];
  DWORD length = sizeof(digest);
  if (!CryptGetHashParam(hash, HP_HASHVAL, digest, &length, 0)) {
    return {};
  }
  return std::string(reinterpret_cast<const char*>(digest), length);
}

} // namespace

std::string DigestBytes(DigestKind kind, std::string_view bytes) {
  HCRYPTPROV provider = 0;
  if (!CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT)) {
    return {};
  }
  HCRYPTHASH hash = 0;
  std::string digest = HashWith(provider, hash, AlgorithmOf(kind), bytes);
  if (hash != 0) {
    CryptDestroyHash(hash);
  }
  CryptReleaseContext(provider, 0);
  return digest;
}

} // namespace qev::common
