// Digests as upper-case hexadecimal texts, over the system's one-shot digest.
#include "common/digest.h"

#include "common/digest.system.h"

namespace qev::common {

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
  return HexUpper(DigestBytes(DigestKind::Md5, bytes));
}
std::string Sha1Hex(std::string_view bytes) {
  return HexUpper(DigestBytes(DigestKind::Sha1, bytes));
}
std::string Sha256Hex(std::string_view bytes) {
  return HexUpper(DigestBytes(DigestKind::Sha256, bytes));
}

Sha256Digest Sha256(std::string_view bytes) {
  Sha256Digest digest{};
  std::string raw = DigestBytes(DigestKind::Sha256, bytes);
  for (size_t i = 0; i < raw.size() && i < digest.size(); ++i)
    digest[i] = static_cast<uint8_t>(raw[i]);
  return digest;
}

} // namespace qev::common
