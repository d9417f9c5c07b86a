// zlib-format (RFC 1950) packing and unpacking of whole byte blocks, for packed texts and
// streams that travel inside settings, payloads and saves.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qev::common {

// zlib's own default, a balance of size and speed; 9 packs smallest, 0 stores.
constexpr int ZlibDefaultLevel = -1;

// Packs at the given level (0 to 9, or ZlibDefaultLevel). Empty when zlib fails (it fails only
// for want of memory or on a level out of range); a packed block is never empty otherwise.
std::string ZlibCompress(std::string_view bytes, int level = ZlibDefaultLevel);

// Unpacks one zlib stream. Returns nothing when the data is not a complete, valid zlib stream or
// would unpack to more than maxOutput bytes (packed data arrives from the network).
std::optional<std::string> ZlibDecompress(std::string_view bytes,
                                          size_t maxOutput = size_t{256} << 20);

} // namespace qev::common
