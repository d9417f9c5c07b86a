// Digests and the string encryption that protects saved secrets. The cipher set-up reproduces
// what other clients and stored data use: key = SHA-256 of the password's SHA-256 hex text, IV =
// that key's encryption of a zero block, AES-256 in CFB mode with 8-bit feedback.
#include "client/cross_controls/funcs.h"

#include "client/cross_controls/funcs.codec.h"
#include "common/base64.h"
#include "common/digest.h"
#include "common/utf.h"

#include <memory>
#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace qev::client {

namespace {

std::u16string Widen(const std::string& ascii) {
  return std::u16string(ascii.begin(), ascii.end());
}

enum class CipherDirection { Encrypt, Decrypt };

struct CipherContextFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

// Runs one whole buffer through a cipher; empty on any failure.
std::string RunCipher(const EVP_CIPHER* cipher, const unsigned char* key, const unsigned char* iv,
                      std::string_view input, CipherDirection direction) {
  CipherContext ctx(EVP_CIPHER_CTX_new());
  if (!ctx)
    return {};
  int enc = direction == CipherDirection::Encrypt ? 1 : 0;
  if (EVP_CipherInit_ex(ctx.get(), cipher, nullptr, key, iv, enc) != 1)
    return {};
  EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
  std::string out(input.size() + 32, '\0');
  int written = 0;
  int tail = 0;
  auto* dst = reinterpret_cast<unsigned char*>(out.data());
  if (EVP_CipherUpdate(ctx.get(), dst, &written,
                       reinterpret_cast<const unsigned char*>(input.data()),
                       static_cast<int>(input.size())) != 1 ||
      EVP_CipherFinal_ex(ctx.get(), dst + written, &tail) != 1)
    return {};
  out.resize(static_cast<size_t>(written + tail));
  return out;
}

std::string StringCipher(std::string_view input, std::u16string_view password,
                         CipherDirection direction) {
  std::string keyText = common::Sha256Hex(common::Utf16ToUtf8(password));
  common::Sha256Digest key = common::Sha256(keyText);
  const unsigned char zero[16] = {};
  std::string iv = RunCipher(EVP_aes_256_ecb(), key.data(), nullptr,
                             std::string_view(reinterpret_cast<const char*>(zero), 16),
                             CipherDirection::Encrypt);
  std::string out;
  if (iv.size() == 16)
    out = RunCipher(EVP_aes_256_cfb8(), key.data(), reinterpret_cast<unsigned char*>(iv.data()),
                    input, direction);
  OPENSSL_cleanse(key.data(), key.size());
  OPENSSL_cleanse(iv.data(), iv.size());
  OPENSSL_cleanse(keyText.data(), keyText.size());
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
