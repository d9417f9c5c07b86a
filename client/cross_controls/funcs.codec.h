// The one-line text forms in which the client stores and exchanges lists, texts with line breaks
// and binary blobs: typed-list text, Base64 text and Base64 lines, packed (zlib) text and streams,
// and strings inside binary streams. Other clients and the service read these byte for byte.
#pragma once

#include "client/scripter/htscriptparse.values.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qev::client {

// Packed data that does not unpack.
class ECodecError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// A growable byte buffer with a read and write position, standing where the client passes
// memory streams.
struct ByteStream {
  std::string fData;
  size_t fPosition = 0;

  void Write(std::string_view bytes);
  // Reads up to count bytes from the position; fewer at the end of the data.
  std::string Read(size_t count);
  size_t Remaining() const { return fData.size() - std::min(fPosition, fData.size()); }
};

// Items joined by "|", each with "|", the double quote, "{", "}", "," and "=" written as
// "&#124;", "&#34;", "&#123;", "&#125;", "&#44;" and "&#61;". "&" stays as it is: peers read the
// form that way. Reading gives every item back as text.
std::u16string EncodeTypedList(const std::vector<Variant>& values);
std::vector<Variant> DecodeTypedList(std::u16string_view text);

std::u16string EncodeBase64Utf8(std::u16string_view text);
std::u16string DecodeBase64Utf8(std::u16string_view text);
std::u16string EncodeBase64Line(std::u16string_view text);
std::u16string DecodeBase64Line(std::u16string_view text);
void DecodeBase64ToStream(std::u16string_view text, ByteStream& stream);

// Throws ECodecError when the data is not a zlib stream; "*" means no data to the stream reader.
std::u16string CompressToBase64(std::u16string_view text);
std::u16string DecompressBase64Text(std::u16string_view text);
std::u16string CompressStreamToBase64(std::string_view bytes);
void DecompressBase64ToStream(std::u16string_view text, ByteStream& stream);

std::u16string NormalizeLineBreaks(std::u16string_view text);

// A 4-byte little-endian count of bytes, a flag byte (1 = UTF-16LE, 0 = UTF-8) when the count is
// not 0, then the bytes.
void WriteStreamString(ByteStream& stream, std::u16string_view text);
// Nothing when the count is negative or runs past the end of the data (the stream is then left
// at its end): counts arrive from the network and are never trusted.
std::optional<std::u16string> ReadStreamString(ByteStream& stream);

} // namespace qev::client
