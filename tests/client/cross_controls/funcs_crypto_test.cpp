#include "client/cross_controls/funcs.codec.h"
#include "client/cross_controls/funcs.h"
#include "common/digest.h"
#include "common/utf.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <random>

namespace qev::client {
namespace {

TEST(FuncsCrypto, DigestsAreUpperCaseHexOfUtf8) {
  EXPECT_EQ(MD5Hex(u""), u"D41D8CD98F00B204E9800998ECF8427E");
  EXPECT_EQ(SHA1Hex(u"abc"), u"A9993E364706816ABA3E25717850C26C9CD0D89D");
  // "é" is hashed as its two UTF-8 bytes.
  EXPECT_EQ(MD5Hex(u"\u00E9"), common::Utf8ToUtf16(common::Md5Hex("\xC3\xA9")));
}

TEST(FuncsCrypto, EncryptionRoundTripsAndKeepsLength) {
  const std::u16string text = u"pass w\u00F6rd \u4F60\u597D";
  const std::u16string sealed = EncryptString(text, u"secret");
  EXPECT_NE(sealed, text);
  EXPECT_EQ(sealed.find(u'\r'), std::u16string::npos);
  EXPECT_EQ(DecryptString(sealed, u"secret"), text);
  EXPECT_NE(DecryptString(sealed, u"Secret"), text);
  EXPECT_EQ(EncryptString(u"", u"secret"), u"");
  EXPECT_EQ(DecryptString(u"", u"secret"), u"");
}

// The sealed text was made outside this code, by the openssl tool from the key and IV rule, so
// it holds even where that tool is missing: a change to either would lock out stored secrets.
TEST(FuncsCrypto, ASecretSealedElsewhereOpensAndSealsAlike) {
  EXPECT_EQ(EncryptString(u"Hello, world", u"secret"), u"DJHYD+1DSlB107jc");
  EXPECT_EQ(DecryptString(u"DJHYD+1DSlB107jc", u"secret"), u"Hello, world");
}

std::string Hex(const unsigned char* bytes, size_t n) {
  return common::HexUpper(std::string_view(reinterpret_cast<const char*>(bytes), n));
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Other clients decrypt what this one stores: the texts must equal what the openssl tool makes
// with the same key and initialisation vector, both of which the tool computes too.
TEST(FuncsCrypto, EncryptionMatchesTheOpensslTool) {
  ASSERT_EQ(std::system("openssl version > /dev/null 2>&1"), 0)
      << "the openssl command is missing: scripts/install-deps.sh installs it";
  const std::string password = "k\xC3\xBC"
                               "chen";
  const std::string plain = "The quick brown fox \xE2\x80\x94 jumps; 12345";
  const common::Sha256Digest key = common::Sha256(common::Sha256Hex(password));

  const auto dir = std::filesystem::temp_directory_path() /
                   ("qev_crypto_oracle_" + std::to_string(std::random_device{}()));
  std::filesystem::create_directories(dir);
  const auto input = dir / "plain.txt";
  std::ofstream(input, std::ios::binary) << plain;
  std::ofstream(dir / "zero.bin", std::ios::binary) << std::string(16, '\0');
  const std::string keyHex = Hex(key.data(), 32);
  ASSERT_EQ(std::system(("openssl enc -aes-256-ecb -nopad -K " + keyHex + " -in " +
                         (dir / "zero.bin").string() + " -out " + (dir / "iv.bin").string())
                            .c_str()),
            0);
  const std::string iv = ReadFile(dir / "iv.bin");
  ASSERT_EQ(iv.size(), 16u);
  ASSERT_EQ(std::system(("openssl enc -aes-256-cfb8 -nosalt -base64 -A -K " + keyHex + " -iv " +
                         common::HexUpper(iv) + " -in " + input.string() + " -out " +
                         (dir / "sealed.txt").string())
                            .c_str()),
            0);
  std::string oracle = ReadFile(dir / "sealed.txt");
  while (!oracle.empty() && (oracle.back() == '\n' || oracle.back() == '\r'))
    oracle.pop_back();
  std::filesystem::remove_all(dir);

  const std::u16string sealed =
      EncryptString(common::Utf8ToUtf16(plain), common::Utf8ToUtf16(password));
  EXPECT_EQ(common::Utf16ToUtf8(sealed), oracle);
}

TEST(FuncsCrypto, PlainAuthIsBase64OfNulSeparatedCredentials) {
  EXPECT_EQ(MakePlainAuth(u"user", u"pass"), u"AHVzZXIAcGFzcw==");
  EXPECT_EQ(DecodeBase64Utf8(MakePlainAuth(u"\u044F", u"p")), std::u16string(u"\0\u044F\0p", 4));
}

} // namespace
} // namespace qev::client
