// zlib streams over whole buffers. Inflating grows its output in blocks that double from 1 KB,
// so small texts stay cheap and large ones take few passes.
#include "common/zstream.h"

#include <algorithm>
#include <zlib.h>

namespace qev::common {

static_assert(ZlibDefaultLevel == Z_DEFAULT_COMPRESSION);

std::string ZlibCompress(std::string_view bytes, int level) {
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uLong>(bytes.size()),
                level) != Z_OK)
    return {};
  out.resize(size);
  return out;
}

std::optional<std::string> ZlibDecompress(std::string_view bytes, size_t maxOutput) {
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK)
    return std::nullopt;
  zs.next_in = const_cast<Bytef*>(reinterpret_cast<const Bytef*>(bytes.data()));
  zs.avail_in = static_cast<uInt>(bytes.size());
  std::string out;
  // Packed code and text grow about fourfold: reserving that spares most regrowths and copies.
  out.reserve(std::min(maxOutput, bytes.size() * 4));
  size_t block = 1024;
  int rc = Z_OK;
  while (rc == Z_OK) {
    size_t used = out.size();
    if (used >= maxOutput)
      break;
    size_t grow = std::min(block, maxOutput - used);
    out.resize(used + grow);
    zs.next_out = reinterpret_cast<Bytef*>(out.data() + used);
    zs.avail_out = static_cast<uInt>(grow);
    rc = inflate(&zs, Z_NO_FLUSH);
    out.resize(used + (grow - zs.avail_out));
    if (rc == Z_BUF_ERROR && zs.avail_in == 0)
      break; // input ended before the stream did
    if (rc == Z_BUF_ERROR)
      rc = Z_OK;
    block *= 2;
  }
  inflateEnd(&zs);
  if (rc != Z_STREAM_END)
    return std::nullopt;
  return out;
}

} // namespace qev::common
