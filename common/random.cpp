// The uniform draw over the system's generator.
#include "common/random.h"

namespace qev::common {

std::optional<uint32_t> SecureRandomBelow(uint32_t range) {
  if (range < 2)
    return 0u;
  // The numbers above the last whole multiple of the range would favour the small results: such
  // a draw is drawn again (at most half the draws, for the worst range).
  const uint32_t limit = UINT32_MAX - (UINT32_MAX % range + 1) % range;
  for (;;) {
    uint32_t value = 0;
    if (!SecureRandomBytes(&value, sizeof value))
      return std::nullopt;
    if (value <= limit)
      return value % range;
  }
}

} // namespace qev::common
