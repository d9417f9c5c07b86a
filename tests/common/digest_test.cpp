/*
 * Compares the hex digests with fixed vectors and, outside Windows, with what OpenSSL computes for
 * the same bytes. Sha1Hex and Sha1HexPortable get the same inputs, so the two have to agree with
 * each other as well.
 */
#include "common/digest.h"

#include <gtest/gtest.h>

#include <string>

#ifndef _WIN32
#include <openssl/evp.h>
#endif

namespace qev::common {
namespace {

TEST(Digest, KnownVectorsInUpperCaseHex) {
  struct Case {
    std::string in, md5, sha1, sha256;
  };
  const Case cases[] = {
      {"", "D41D8CD98F00B204E9800998ECF8427E", "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709",
       "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855"},
      {"abc", "900150983CD24FB0D6963F7D28E17F72", "A9993E364706816ABA3E25717850C26C9CD0D89D",
       "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Md5Hex(c.in), c.md5);
    EXPECT_EQ(Sha1Hex(c.in), c.sha1);
    EXPECT_EQ(Sha1HexPortable(c.in), c.sha1);
    EXPECT_EQ(Sha256Hex(c.in), c.sha256);
    // The raw digest is read as exactly 32 bytes, with the length given because a digest may
    // contain zero bytes.
    EXPECT_EQ(HexUpper(std::string(reinterpret_cast<const char*>(Sha256(c.in).data()), 32)),
              c.sha256);
  }
}

#ifndef _WIN32
// Every length around the block and padding boundaries (55, 56, 63, 64 bytes and their multiples),
// and a large input, against the system's library.
TEST(Digest, AgreesWithTheSystemsLibraryOnEveryLengthAroundTheBlockBoundaries) {
  const auto reference = [](const EVP_MD* md, const std::string& in) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(in.data(), in.size(), out, &length, md, nullptr);
    return HexUpper(std::string(reinterpret_cast<const char*>(out), length));
  };
  std::string in;
  // At the top of each round the input holds exactly `length` bytes, because the next byte is
  // appended only after the comparisons. 300 goes past four whole 64-byte blocks.
  for (size_t length = 0; length <= 300; ++length) {
    SCOPED_TRACE(length);
    EXPECT_EQ(Md5Hex(in), reference(EVP_md5(), in));
    EXPECT_EQ(Sha1Hex(in), reference(EVP_sha1(), in));
    EXPECT_EQ(Sha1HexPortable(in), reference(EVP_sha1(), in));
    EXPECT_EQ(Sha256Hex(in), reference(EVP_sha256(), in));
    in += static_cast<char>(length * 37 + 11);
  }
  // 3,000,017 is 46,875 blocks of 64 bytes and 17 bytes more, so a long run of whole blocks ends
  // in a partial one.
  std::string large(3'000'017, '\0');
  for (size_t i = 0; i < large.size(); ++i)
    large[i] = static_cast<char>(i * 2654435761u >> 13);
  EXPECT_EQ(Md5Hex(large), reference(EVP_md5(), large));
  EXPECT_EQ(Sha1Hex(large), reference(EVP_sha1(), large));
  EXPECT_EQ(Sha1HexPortable(large), reference(EVP_sha1(), large));
  EXPECT_EQ(Sha256Hex(large), reference(EVP_sha256(), large));
}
#endif

} // namespace
} // namespace qev::common
