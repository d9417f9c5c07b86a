// One-shot digests through OpenSSL's EVP interface.
#include "common/digest.h"

#include <openssl/evp.h>

namespace qev::common {

namespace {

std::string DigestBytes(const EVP_MD* md, std::string_view bytes) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), out, &length, md, nullptr) != 1)
    return {};
  return std::string(reinterpret_cast<const char*>(out), length);
}

} // namespace

std::string HexUpper(std::string_view bytes) {
  static constexpr char Digits[] = "0123456789ABCDEF";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    hex += Digits[c >> 4];
    hex += Digits[c & 15];
  }
  return hex;
}

std::string Md5Hex(std::string_view bytes) {
  return HexUpper(DigestBytes(EVP_md5(), bytes));
}
std::string Sha1Hex(std::string_view bytes) {
  return HexUpper(DigestBytes(EVP_sha1(), bytes));
}
std::string Sha256Hex(std::string_view bytes) {
  return HexUpper(DigestBytes(EVP_sha256(), bytes));
}

Sha256Digest Sha256(std::string_view bytes) {
  Sha256Digest digest{};
  std::string raw = DigestBytes(EVP_sha256(), bytes);
  for (size_t i = 0; i < raw.size() && i < digest.size(); ++i)
    digest[i] = static_cast<uint8_t>(raw[i]);
  return digest;
}

} // namespace qev::common
