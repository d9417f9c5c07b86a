// zlib-format (RFC 1950) streams at compression level 9, for the extension's packed data.
#pragma once

#include <iosfwd>

namespace qev::ext {

// Compresses all of source (from its start) into destination; false (and a log record) on
// failure, destination keeping what was written before it.
bool ZCompressStream(std::istream& source, std::ostream& destination);
// Expands the zlib stream at source's position into destination and rewinds destination; false
// on bad data. The error is shown in a message box titled "ungz" on the UI thread and logged on
// any other, since a worker thread must never open a window.
bool ZDecompressStream(std::istream& source, std::iostream& destination);

} // namespace qev::ext
