// AES through OpenSSL's EVP interface.
#include "common/cipher.h"

#include "common/libcrypto.posix.h"

#include <algorithm>
#include <memory>
#include <openssl/evp.h>

namespace qev::common {

namespace {

// The EVP functions the ciphers use; null members when libcrypto cannot be loaded.
struct CipherApi {
  decltype(&EVP_CIPHER_CTX_new) New = QEV_CRYPTO_FUNCTION(EVP_CIPHER_CTX_new);
  decltype(&EVP_CIPHER_CTX_free) Free = QEV_CRYPTO_FUNCTION(EVP_CIPHER_CTX_free);
  decltype(&EVP_CipherInit_ex) Init = QEV_CRYPTO_FUNCTION(EVP_CipherInit_ex);
  decltype(&EVP_CIPHER_CTX_set_padding) SetPadding =
      QEV_CRYPTO_FUNCTION(EVP_CIPHER_CTX_set_padding);
  decltype(&EVP_CipherUpdate) Update = QEV_CRYPTO_FUNCTION(EVP_CipherUpdate);
  decltype(&EVP_CipherFinal_ex) Final = QEV_CRYPTO_FUNCTION(EVP_CipherFinal_ex);
  decltype(&EVP_aes_256_ecb) Aes256Ecb = QEV_CRYPTO_FUNCTION(EVP_aes_256_ecb);
  decltype(&EVP_aes_256_cfb8) Aes256Cfb8 = QEV_CRYPTO_FUNCTION(EVP_aes_256_cfb8);
  // The table is used whole or not at all, so the code behind Crypto() calls its members without
  // checking each one.
  bool Complete() const {
    return New && Free && Init && SetPadding && Update && Final && Aes256Ecb && Aes256Cfb8;
  }
};

// The functions are looked up once, at the first call; a failed lookup is remembered too and is
// not tried again.
const CipherApi* Crypto() {
  static const CipherApi api;
  return api.Complete() ? &api : nullptr;
}

// Crypto() cannot be null here: a context is made only from a complete table, and unique_ptr does
// not call its deleter for a null pointer.
struct CipherContextFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { Crypto()->Free(ctx); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

// Runs one whole buffer through a cipher; empty on any failure.
std::string RunCipher(const CipherApi& api, const EVP_CIPHER* cipher, const unsigned char* key,
                      const unsigned char* iv, std::string_view input, CipherDirection direction) {
  CipherContext ctx(api.New());
  if (!ctx)
    return {};
  int enc = direction == CipherDirection::Encrypt ? 1 : 0;
  if (api.Init(ctx.get(), cipher, nullptr, key, iv, enc) != 1)
    return {};
  // With padding on, encrypting one 16-byte block would give 32 bytes, and the size check in
  // Aes256EncryptBlock would refuse the result.
  api.SetPadding(ctx.get(), 0);
  // The spare 32 bytes leave room for what a block cipher may write beyond the input's length; the
  // string is cut to the real length at the end.
  std::string out(input.size() + 32, '\0');
  int written = 0;
  int tail = 0;
  auto* dst = reinterpret_cast<unsigned char*>(out.data());
  // Final writes behind what Update wrote. With padding off it adds no bytes, but in ECB mode it
  // fails when the input was not a multiple of 16 bytes.
  if (api.Update(ctx.get(), dst, &written, reinterpret_cast<const unsigned char*>(input.data()),
                 static_cast<int>(input.size())) != 1 ||
      api.Final(ctx.get(), dst + written, &tail) != 1)
    return {};
  out.resize(static_cast<size_t>(written + tail));
  return out;
}

} // namespace

bool Aes256EncryptBlock(const Sha256Digest& key, const AesBlock& block, AesBlock& out) {
  const CipherApi* api = Crypto();
  if (api == nullptr)
    return false;
  // ECB takes no initialisation vector, hence the null pointer.
  std::string sealed =
      RunCipher(*api, api->Aes256Ecb(), key.data(), nullptr,
                std::string_view(reinterpret_cast<const char*>(block.data()), block.size()),
                CipherDirection::Encrypt);
  // A failed run comes back empty, so this one comparison catches it as well, and `out` is then
  // left untouched.
  if (sealed.size() != out.size())
    return false;
  std::copy(sealed.begin(), sealed.end(), out.begin());
  WipeBytes(sealed.data(), sealed.size());
  return true;
}

// An empty input also gives an empty result, so a caller can tell failure from success only for
// input that is not empty.
std::string Aes256Cfb8(const Sha256Digest& key, const AesBlock& iv, std::string_view input,
                       CipherDirection direction) {
  const CipherApi* api = Crypto();
  if (api == nullptr)
    return {};
  return RunCipher(*api, api->Aes256Cfb8(), key.data(), iv.data(), input, direction);
}

} // namespace qev::common
