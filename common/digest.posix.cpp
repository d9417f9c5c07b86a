// One-shot digests through OpenSSL's EVP interface.
#include "common/digest.system.h"
#include "common/libcrypto.posix.h"

#include <openssl/evp.h>

namespace qev::common {

std::string DigestBytes(DigestKind kind, std::string_view bytes) {
  // Each function is looked up once, at the first call, and kept for later ones.
  static const auto md5 = QEV_CRYPTO_FUNCTION(EVP_md5);
  static const auto sha1 = QEV_CRYPTO_FUNCTION(EVP_sha1);
  static const auto sha256 = QEV_CRYPTO_FUNCTION(EVP_sha256);
  static const auto digest = QEV_CRYPTO_FUNCTION(EVP_Digest);
  // One missing function makes every kind fail, not only the one it belongs to.
  if (!md5 || !sha1 || !sha256 || !digest)
    return {};
  const EVP_MD* md = kind == DigestKind::Md5 ? md5() : kind == DigestKind::Sha1 ? sha1() : sha256();
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (digest(bytes.data(), bytes.size(), out, &length, md, nullptr) != 1)
    return {};
  // Built from the length that OpenSSL reports, because a raw digest may contain zero bytes.
  return std::string(reinterpret_cast<const char*>(out), length);
}

} // namespace qev::common
