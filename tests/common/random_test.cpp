// The system's generator: every byte and every number of a range can come out, and two draws of
// many bytes differ.
#include "common/random.h"

#include <array>
#include <gtest/gtest.h>
#include <set>

namespace qev::common {
namespace {

TEST(SecureRandom, BytesOfTwoDrawsDifferAndEveryNumberOfARangeComesOut) {
  std::array<uint8_t, 64> first{};
  std::array<uint8_t, 64> second{};
  ASSERT_TRUE(SecureRandomBytes(first.data(), first.size()));
  ASSERT_TRUE(SecureRandomBytes(second.data(), second.size()));
  EXPECT_NE(first, second);
  EXPECT_TRUE(SecureRandomBytes(first.data(), 0)) << "nothing asked, nothing to fail";

  for (const uint32_t range : {2u, 6u, 52u}) {
    std::set<uint32_t> seen;
    for (int draw = 0; draw < 4000; ++draw) {
      const std::optional<uint32_t> value = SecureRandomBelow(range);
      ASSERT_TRUE(value.has_value());
      ASSERT_LT(*value, range);
      seen.insert(*value);
    }
    EXPECT_EQ(seen.size(), range) << range;
  }
  EXPECT_EQ(SecureRandomBelow(0), 0u);
  EXPECT_EQ(SecureRandomBelow(1), 0u);
  // The largest range: the draw again above the last whole multiple still ends.
  EXPECT_TRUE(SecureRandomBelow(UINT32_MAX).has_value());
}

} // namespace
} // namespace qev::common
