#include "common/zstream.h"

#include <gtest/gtest.h>

namespace qev::common {
namespace {

TEST(Zstream, RoundTripsSmallAndLargeBlocks) {
  std::string large;
  for (int i = 0; i < 200000; ++i)
    large += static_cast<char>('a' + (i * 7919) % 26);
  for (const std::string& plain : {std::string(), std::string("a"), large}) {
    const std::string packed = ZlibCompress(plain);
    ASSERT_GE(packed.size(), 2u);
    EXPECT_EQ(static_cast<unsigned char>(packed[0]), 0x78); // zlib header, default level
    auto back = ZlibDecompress(packed);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, plain);
  }
}

TEST(Zstream, RefusesBrokenTruncatedAndOversizedData) {
  const std::string packed = ZlibCompress(std::string(100000, 'z'));
  EXPECT_FALSE(ZlibDecompress("").has_value());
  EXPECT_FALSE(ZlibDecompress("not zlib at all").has_value());
  EXPECT_FALSE(ZlibDecompress(packed.substr(0, packed.size() - 3)).has_value());
  EXPECT_FALSE(ZlibDecompress(packed, 4096).has_value());
  EXPECT_TRUE(ZlibDecompress(packed, 100000).has_value());
}

} // namespace
} // namespace qev::common
