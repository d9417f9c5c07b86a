// AES through the system's cryptographic provider (CryptoAPI's AES provider, which Wine has
// too). BCrypt would be the newer interface, but its CFB mode with 8-bit feedback does not work
// under Wine. The provider's CryptEncrypt pads the last call unless told it is not the last, so
// every call is given whole blocks with Final=FALSE and the result is cut back.
#include "common/cipher.h"

#include <algorithm>
#include <cstring>
#include <windows.h>
// wincrypt.h builds on the types windows.h declares, so it comes after it.
#include <wincrypt.h>

namespace qev::common {

namespace {

// A provider context and one imported AES-256 key, released together.
class TAesKey {
public:
  explicit TAesKey(const Sha256Digest& key) {
    if (!CryptAcquireContextW(&fProvider, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT)) {
      fProvider = 0;
      return;
    }
    struct {
      BLOBHEADER header;
      DWORD length;
      BYTE bytes[32];
    } blob{};
    blob.header.bType = PLAINTEXTKEYBLOB;
    blob.header.bVersion = CUR_BLOB_VERSION;
    blob.header.aiKeyAlg = CALG_AES_256;
    blob.length = 32;
    std::memcpy(blob.bytes, key.data(), 32);
    if (!CryptImportKey(fProvider, reinterpret_cast<const BYTE*>(&blob), sizeof blob, 0, 0,
                        &fKey))
      fKey = 0;
    WipeBytes(&blob, sizeof blob);
  }
  ~TAesKey() {
    if (fKey != 0)
      CryptDestroyKey(fKey);
    if (fProvider != 0)
      CryptReleaseContext(fProvider, 0);
  }
  TAesKey(const TAesKey&) = delete;
  TAesKey& operator=(const TAesKey&) = delete;

  bool SetParam(DWORD param, const void* value) {
    return fKey != 0 && CryptSetKeyParam(fKey, param, static_cast<const BYTE*>(value), 0);
  }
  // Runs whole blocks through the key in place.
  bool Run(std::string& blocks, CipherDirection direction) {
    if (fKey == 0)
      return false;
    auto* data = reinterpret_cast<BYTE*>(blocks.data());
    // The call takes a 32-bit length; the pieces stay whole blocks, and the key keeps its
    // feedback between calls that are not the last.
    constexpr std::size_t Piece = std::size_t{1} << 30;
    for (std::size_t at = 0; at < blocks.size(); at += Piece) {
      auto length = static_cast<DWORD>(std::min(Piece, blocks.size() - at));
      const BOOL ok = direction == CipherDirection::Encrypt
                          ? CryptEncrypt(fKey, 0, FALSE, 0, data + at, &length, length)
                          : CryptDecrypt(fKey, 0, FALSE, 0, data + at, &length);
      if (!ok)
        return false;
    }
    return true;
  }

private:
  HCRYPTPROV fProvider = 0;
  HCRYPTKEY fKey = 0;
};

} // namespace

bool Aes256EncryptBlock(const Sha256Digest& key, const AesBlock& block, AesBlock& out) {
  TAesKey aes(key);
  const DWORD mode = CRYPT_MODE_ECB;
  std::string data(reinterpret_cast<const char*>(block.data()), block.size());
  const bool ok = aes.SetParam(KP_MODE, &mode) && aes.Run(data, CipherDirection::Encrypt);
  if (ok)
    std::memcpy(out.data(), data.data(), out.size());
  WipeBytes(data.data(), data.size());
  return ok;
}

std::string Aes256Cfb8(const Sha256Digest& key, const AesBlock& iv, std::string_view input,
                       CipherDirection direction) {
  if (input.empty())
    return {};
  TAesKey aes(key);
  const DWORD mode = CRYPT_MODE_CFB;
  const DWORD feedbackBits = 8;
  // CFB-8 output byte i depends only on input bytes up to i, so the padding changes nothing
  // before the cut.
  std::string data(input);
  data.resize((input.size() + 15) / 16 * 16, '\0');
  if (!aes.SetParam(KP_MODE, &mode) || !aes.SetParam(KP_MODE_BITS, &feedbackBits) ||
      !aes.SetParam(KP_IV, iv.data()) || !aes.Run(data, direction)) {
    WipeBytes(data.data(), data.size());
    return {};
  }
  WipeBytes(data.data() + input.size(), data.size() - input.size());
  data.resize(input.size());
  return data;
}

} // namespace qev::common
