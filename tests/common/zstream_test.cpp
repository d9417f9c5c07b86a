/*
 * Checks ZlibCompress and ZlibDecompress against each other and against the header bytes of the
 * zlib format. The two report failure differently: compression returns an empty string,
 * decompression an empty optional.
 */
#include "common/zstream.h"

#include <gtest/gtest.h>

namespace qev::common {
namespace {

TEST(Zstream, RoundTripsSmallAndLargeBlocks) {
  std::string large;
  // 7919 % 26 is 15, so the letters step by 15 (a, p, e, ...) and run through the whole alphabet
  // before repeating.
  for (int i = 0; i < 200000; ++i)
    large += static_cast<char>('a' + (i * 7919) % 26);
  for (const std::string& plain : {std::string(), std::string("a"), large}) {
    const std::string packed = ZlibCompress(plain);
    // Holds for the empty text too, which keeps a packed result distinct from the empty string
    // that means failure.
    ASSERT_GE(packed.size(), 2u);
    EXPECT_EQ(static_cast<unsigned char>(packed[0]), 0x78); // zlib header, default level
    auto back = ZlibDecompress(packed);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, plain);
  }
}

TEST(Zstream, TheLevelReachesZlibAndTheDefaultStaysZlibs) {
  std::string text;
  for (int i = 0; i < 20000; ++i)
    text += "note " + std::to_string(i % 97) + " ";
  // The second header byte records the level class: 0x01 fastest, 0x9C default, 0xDA best.
  struct Case {
    int level;
    unsigned char flags;
  };
  const Case cases[] = {{ZlibDefaultLevel, 0x9C}, {1, 0x01}, {6, 0x9C}, {9, 0xDA}};
  for (const auto& c : cases) {
    const std::string packed = ZlibCompress(text, c.level);
    ASSERT_GE(packed.size(), 2u) << c.level;
    EXPECT_EQ(static_cast<unsigned char>(packed[1]), c.flags) << c.level;
    EXPECT_EQ(ZlibDecompress(packed), text) << c.level;
  }
  EXPECT_EQ(ZlibCompress(text), ZlibCompress(text, 6));
  EXPECT_LE(ZlibCompress(text, 9).size(), ZlibCompress(text, 1).size());
  EXPECT_EQ(ZlibCompress(text, 42), ""); // a level zlib does not know
}

TEST(Zstream, RefusesBrokenTruncatedAndOversizedData) {
  const std::string packed = ZlibCompress(std::string(100000, 'z'));
  EXPECT_FALSE(ZlibDecompress("").has_value());
  EXPECT_FALSE(ZlibDecompress("not zlib at all").has_value());
  // The missing 3 bytes belong to the 4-byte checksum at the end, so the data alone is not enough.
  EXPECT_FALSE(ZlibDecompress(packed.substr(0, packed.size() - 3)).has_value());
  EXPECT_FALSE(ZlibDecompress(packed, 4096).has_value());
  // The limit is inclusive: exactly 100000 bytes pass, while 4096 above gives a refusal, not a
  // shortened text.
  EXPECT_TRUE(ZlibDecompress(packed, 100000).has_value());
}

} // namespace
} // namespace qev::common
