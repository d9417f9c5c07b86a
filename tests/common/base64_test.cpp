/*
 * Checks the encoder and the decoder against each other and against fixed texts, both with and
 * without line breaks.
 */
#include "common/base64.h"

#include <gtest/gtest.h>

namespace qev::common {
namespace {

TEST(Base64, RfcVectorsRoundTrip) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, encoded] : cases) {
    EXPECT_EQ(Base64Encode(plain), encoded);
    EXPECT_EQ(Base64Decode(encoded), plain);
  }
}

TEST(Base64, LinesBreakAfterEveryFullLineOnly) {
  const std::string full(57, 'x'); // exactly one line of 76 characters
  const std::string more(58, 'x');
  // 76 characters and a CRLF: a full last line gets its break although nothing follows it.
  EXPECT_EQ(Base64Encode(full, 76).size(), 78u);
  EXPECT_EQ(Base64Encode(full, 76).substr(76), "\r\n");
  const std::string twoLines = Base64Encode(more, 76);
  // The 58th byte becomes a padded group of 4 characters, and that short line gets no break.
  EXPECT_EQ(twoLines.size(), 76u + 2 + 4);
  EXPECT_EQ(twoLines.substr(76, 2), "\r\n");
  EXPECT_EQ(Base64Decode(twoLines), more);
}

TEST(Base64, DecoderSkipsForeignCharactersAndStopsAtPadding) {
  EXPECT_EQ(Base64Decode("Zm9v\r\nYmFy"), "foobar");
  EXPECT_EQ(Base64Decode("Zm 9v%Ym\rFy"), "foobar");
  EXPECT_EQ(Base64Decode("Zg==Zm9v"), "f");
  // One character carries 6 bits, too few for a byte.
  EXPECT_EQ(Base64Decode("Z"), "");
}

} // namespace
} // namespace qev::common
