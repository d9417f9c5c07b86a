#include "common/digest.h"

#include <gtest/gtest.h>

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
    EXPECT_EQ(Sha256Hex(c.in), c.sha256);
    EXPECT_EQ(HexUpper(std::string(reinterpret_cast<const char*>(Sha256(c.in).data()), 32)),
              c.sha256);
  }
}

} // namespace
} // namespace qev::common
