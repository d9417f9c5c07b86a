// zlib streams of the extension over the shared zlib helpers.
#include "extension/host/funcs.streams.h"

#include "common/zstream.h"
#include "extension/host/funcs.log.h"
#include "extension/host/funcs.timing.h"
#include "extension/host/reaper_qev.h"
#include "platform/win.h"

#include <istream>
#include <iterator>
#include <ostream>
#include <stdexcept>
#include <string>

namespace qev::ext {
namespace {

std::string ReadRest(std::istream& source) {
  std::string bytes;
  char buffer[1024];
  // A short last read sets the fail bit yet still delivers bytes, so gcount() decides: 1500 bytes
  // arrive as 1024, then 476, and a third read gets 0 and ends the loop.
  while (source.read(buffer, sizeof buffer) || source.gcount() > 0) {
    bytes.append(buffer, static_cast<size_t>(source.gcount()));
  }
  // Reaching the end sets the fail bit too, so only bad() tells a real read error apart.
  if (source.bad()) {
    throw std::runtime_error("cannot read the source stream");
  }
  return bytes;
}

void WriteAll(std::ostream& destination, const std::string& bytes) {
  destination.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Also catches a destination that had already failed on entry, since write() then does nothing.
  if (!destination) {
    throw std::runtime_error("cannot write the destination stream");
  }
}

} // namespace

bool ZCompressStream(std::istream& source, std::ostream& destination) {
  try {
    // seekg() fails while the fail bit is set, so the state is cleared first.
    source.clear();
    source.seekg(0);
    const std::string packed = common::ZlibCompress(ReadRest(source), 9);
    // Even empty input packs to a header and checksum, so an empty result means failure.
    if (packed.empty()) {
      throw std::runtime_error("cannot pack the data");
    }
    WriteAll(destination, packed);
    return true;
  } catch (const std::exception& e) {
    writelog(e.what());
  }
  return false;
}

// The source is neither cleared nor rewound here, so one already read to its end yields no bytes.
bool ZDecompressStream(std::istream& source, std::iostream& destination) {
  std::string error;
  try {
    const std::optional<std::string> bytes = common::ZlibDecompress(ReadRest(source));
    if (!bytes) {
      throw std::runtime_error("invalid or incomplete zlib data");
    }
    WriteAll(destination, *bytes);
    destination.seekg(0);
    destination.seekp(0);
    return true;
  } catch (const std::exception& e) {
    error = e.what();
  }
  if (IsUiThread()) {
    platform::Windows().ShowMessageBox(MainHwnd, error, "ungz", platform::MbOk);
  } else {
    writelog("ungz: " + error);
  }
  return false;
}

} // namespace qev::ext
