// Feeds arbitrary bytes to the PE readers: nothing may crash or read past the data, whatever the
// headers and the resource tree claim.
#include "common/pefile.h"
#include "fuzz/fuzz_target.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace pe_fuzz {

QEV_FUZZ_TARGET(fuzz_common_pe, const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const int depth = qev::common::PeBitDepth(bytes);
  if (depth != 0 && depth != 16 && depth != 32 && depth != 64)
    __builtin_trap();
  if (const auto version = qev::common::PeFileVersion(bytes))
    (void)qev::common::FormatFileVersion(*version);
  return 0;
}

} // namespace pe_fuzz
