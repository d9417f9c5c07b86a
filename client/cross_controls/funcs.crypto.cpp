// Digests and the string encryption that protects saved secrets. The cipher set-up reproduces
// what other clients and stored data use: key = SHA-256 of the password's SHA-256 hex text, IV =
// that key's encryption of a zero block, AES-256 in CFB mode with 8-bit feedback.
#include "client/cross_controls/funcs.h"

#include "client/cross_controls/funcs.codec.h"
#include "common/base64.h"
#include "common/cipher.h"
#include "common/digest.h"
#include "common/utf.h"

namespace qev::client {

namespace {

std::u16string Widen(const std::string& ascii) {
  return std::u16string(ascii.begin(), ascii.end());
}

using common::CipherDirection;

std::string StringCipher(std::string_view input, std::u16string_view password,
                         CipherDirection direction) {
  std::string keyText = common::Sha256Hex(common::Utf16ToUtf8(password));
  common::Sha256Digest key = common::Sha256(keyText);
  // The initialisation vector is the key's encryption of a zero block.
  common::AesBlock iv{};
  std::string out;
  if (common::Aes256EncryptBlock(key, common::AesBlock{}, iv))
    out = common::Aes256Cfb8(key, iv, input, direction);
  common::WipeBytes(key.data(), key.size());
  common::WipeBytes(iv.data(), iv.size());
  common::WipeBytes(keyText.data(), keyText.size());
  return out;
}

} // namespace

std::u16string MD5Hex(std::u16string_view text) {
  return Widen(common::Md5Hex(common::Utf16ToUtf8(text)));
}

std::u16string SHA1Hex(std::u16string_view text) {
  return Widen(common::Sha1Hex(common::Utf16ToUtf8(text)));
}

std::u16string SHA256Hex(std::u16string_view text) {
  return Widen(common::Sha256Hex(common::Utf16ToUtf8(text)));
}

std::u16string EncryptString(std::u16string_view text, std::u16string_view password) {
  std::string sealed = StringCipher(common::Utf16ToUtf8(text), password, CipherDirection::Encrypt);
  return Widen(common::Base64Encode(sealed));
}

std::u16string DecryptString(std::u16string_view text, std::u16string_view password) {
  std::string sealed = common::Base64Decode(common::Utf16ToUtf8(text));
  return common::Utf8ToUtf16(StringCipher(sealed, password, CipherDirection::Decrypt));
}

std::u16string MakePlainAuth(std::u16string_view user, std::u16string_view password) {
  std::u16string plain(1, u'\0');
  plain += user;
  plain += u'\0';
  plain += password;
  return EncodeBase64Utf8(plain);
}

} // namespace qev::client
