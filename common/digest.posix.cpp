// One-shot digests through OpenSSL's EVP interface.
#include "common/digest.system.h"

#include <openssl/evp.h>

namespace qev::common {

std::string DigestBytes(DigestKind kind, std::string_view bytes) {
  const EVP_MD* md = kind == DigestKind::Md5    ? EVP_md5()
                     : kind == DigestKind::Sha1 ? EVP_sha1()
                                                : EVP_sha256();
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), out, &length, md, nullptr) != 1)
    return {};
  return std::string(reinterpret_cast<const char*>(out), length);
}

} // namespace qev::common
