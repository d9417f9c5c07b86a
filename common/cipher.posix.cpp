// AES through OpenSSL's EVP interface.
#include "common/cipher.h"

#include <algorithm>
#include <memory>
#include <openssl/evp.h>

namespace qev::common {

namespace {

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

} // namespace

bool Aes256EncryptBlock(const Sha256Digest& key, const AesBlock& block, AesBlock& out) {
  std::string sealed =
      RunCipher(EVP_aes_256_ecb(), key.data(), nullptr,
                std::string_view(reinterpret_cast<const char*>(block.data()), block.size()),
                CipherDirection::Encrypt);
  if (sealed.size() != out.size())
    return false;
  std::copy(sealed.begin(), sealed.end(), out.begin());
  WipeBytes(sealed.data(), sealed.size());
  return true;
}

std::string Aes256Cfb8(const Sha256Digest& key, const AesBlock& iv, std::string_view input,
                       CipherDirection direction) {
  return RunCipher(EVP_aes_256_cfb8(), key.data(), iv.data(), input, direction);
}

} // namespace qev::common
