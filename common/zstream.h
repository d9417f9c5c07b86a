// zlib-format (RFC 1950) packing and unpacking of whole byte blocks, for packed texts and
// streams that travel inside settings, payloads and saves.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qev::common {

// Packs at zlib's default level.
std::string ZlibCompress(std::string_view bytes);

// Unpacks one zlib stream. Returns nothing when the data is not a complete, valid zlib stream or
// would unpack to more than maxOutput bytes (packed data arrives from the network).
std::optional<std::string> ZlibDecompress(std::string_view bytes,
                                          size_t maxOutput = size_t{256} << 20);

} // namespace qev::common
