// Typed-list, Base64, packed and stream-string forms.
#include "client/cross_controls/funcs.codec.h"

#include "client/cross_controls/funcs.h"
#include "common/base64.h"
#include "common/utf.h"
#include "common/zstream.h"

#include <algorithm>
#include <cstdint>

namespace qev::client {

namespace {

// AppendEscaped and Unescaped both work from this table, so a change here alters writing and
// reading together. The item a|b goes out as a&#124;b and comes back as a|b.
constexpr TCharEscape TypedListEscapes[] = {
    {u'|', u"&#124;"}, {u'"', u"&#34;"}, {u'{', u"&#123;"},
    {u'}', u"&#125;"}, {u',', u"&#44;"},  {u'=', u"&#61;"},
};

constexpr size_t Base64LineLength = 76;

// Copies byte for byte into code units, which is right only for ASCII input such as Base64.
std::u16string Widen(std::string_view ascii) {
  return std::u16string(ascii.begin(), ascii.end());
}

std::string Unpack(std::u16string_view text) {
  ByteStream packed;
  DecodeBase64ToStream(text, packed);
  auto bytes = common::ZlibDecompress(packed.fData);
  // A failed inflate becomes an exception here, before any caller has written to its target
  // stream.
  if (!bytes)
    throw ECodecError("packed data is not a valid zlib stream");
  return std::move(*bytes);
}

} // namespace

// Overwrites from the position on and grows the buffer as needed. With "abcdef" at position 4,
// writing "XYZ" replaces "ef", giving "abcdXYZ" and position 7. A position past the end is first
// pulled back to the end, so no gap appears.
void ByteStream::Write(std::string_view bytes) {
  if (fPosition > fData.size())
    fPosition = fData.size();
  size_t overlap = std::min(bytes.size(), fData.size() - fPosition);
  fData.replace(fPosition, overlap, bytes);
  fPosition += bytes.size();
}

std::string ByteStream::Read(size_t count) {
  size_t n = std::min(count, Remaining());
  // The start is clamped because substr throws when it lies past the end; in that case n is 0 and
  // the position stays put.
  std::string bytes = fData.substr(std::min(fPosition, fData.size()), n);
  fPosition += n;
  return bytes;
}

// The types are not written. An empty list and a list of one empty text both give empty text,
// which reads back as an empty list.
std::u16string EncodeTypedList(const std::vector<Variant>& values) {
  std::u16string result;
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0)
      result += u'|';
    AppendEscaped(result, values[i].ToText(), TypedListEscapes);
  }
  return result;
}

std::vector<Variant> DecodeTypedList(std::u16string_view text) {
  std::vector<Variant> values;
  if (text.empty())
    return values;
  size_t pos = 0;
  // Empty items are kept: "a||b|" yields "a", "", "b" and "".
  while (true) {
    size_t bar = text.find(u'|', pos);
    // Splitting comes before unescaping, so a bar restored inside an item cannot split it.
    values.emplace_back(
        Unescaped(text.substr(pos, bar == std::u16string_view::npos ? bar : bar - pos),
                  TypedListEscapes));
    if (bar == std::u16string_view::npos)
      break;
    pos = bar + 1;
  }
  return values;
}

std::u16string EncodeBase64Utf8(std::u16string_view text) {
  return Widen(common::Base64Encode(common::Utf16ToUtf8(text), Base64LineLength));
}

std::u16string DecodeBase64Utf8(std::u16string_view text) {
  if (text.empty())
    return {};
  ByteStream bytes;
  DecodeBase64ToStream(text, bytes);
  return common::Utf8ToUtf16(bytes.fData);
}

std::u16string EncodeBase64Line(std::u16string_view text) {
  const std::string encoded = common::Base64Encode(common::Utf16ToUtf8(text), Base64LineLength);
  std::string_view lines = encoded;
  // Trailing breaks go first, or the line would end in a needless "%".
  while (!lines.empty() && static_cast<unsigned char>(lines.back()) <= ' ')
    lines.remove_suffix(1);
  std::u16string out;
  out.reserve(lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    // Only a CR LF pair becomes "%". Sixty bytes make 80 Base64 characters; broken after 76, they
    // come out as 76, "%" and 4.
    if (lines[i] == '\r' && i + 1 < lines.size() && lines[i + 1] == '\n') {
      out += u'%';
      ++i;
    } else {
      out += static_cast<char16_t>(lines[i]);
    }
  }
  return out;
}

std::u16string DecodeBase64Line(std::u16string_view text) {
  return DecodeBase64Utf8(ReplaceAll(text, u"%", u"\r\n"));
}

void DecodeBase64ToStream(std::u16string_view text, ByteStream& stream) {
  if (text.empty() || text == u"*")
    return;
  // Characters outside ASCII are not Base64 and are skipped like line breaks.
  std::string ascii;
  ascii.reserve(text.size());
  // Dropping these characters matters: a plain cast would keep the low byte and turn U+0141 into a
  // valid "A".
  for (char16_t c : text)
    if (c < 128)
      ascii += static_cast<char>(c);
  // The bytes land at the stream's current position and overwrite what follows it.
  stream.Write(common::Base64Decode(ascii));
}

std::u16string CompressToBase64(std::u16string_view text) {
  return Widen(
      common::Base64Encode(common::ZlibCompress(common::Utf16ToUtf8(text)), Base64LineLength));
}

std::u16string DecompressBase64Text(std::u16string_view text) {
  if (text.empty())
    return {};
  std::string bytes = Unpack(text);
  std::string_view view = bytes;
  // The byte order mark is removed while still in UTF-8, so it does not become the first character
  // of the text.
  if (view.substr(0, 3) == "\xEF\xBB\xBF")
    view.remove_prefix(3);
  std::u16string all = common::Utf8ToUtf16(view);
  std::u16string result;
  size_t pos = 0;
  // Each line is rewritten to end in CR LF, the last one too: "a\nb" gives "a\r\nb\r\n", while
  // "a\n" gains no extra line.
  while (pos < all.size()) {
    size_t brk = all.find_first_of(u"\r\n", pos);
    if (brk == std::u16string::npos) {
      result.append(all, pos);
      result += u"\r\n";
      break;
    }
    result.append(all, pos, brk - pos);
    result += u"\r\n";
    pos = brk + 1;
    if (all[brk] == u'\r' && pos < all.size() && all[pos] == u'\n')
      ++pos;
  }
  return result;
}

std::u16string CompressStreamToBase64(std::string_view bytes) {
  std::u16string text = Widen(common::Base64Encode(common::ZlibCompress(bytes), Base64LineLength));
  // Normalizing leaves one CR for each CR LF and trims the ends, so each break inside becomes a
  // single "%".
  return ReplaceAll(NormalizeLineBreaks(text), u"\r", u"%");
}

void DecompressBase64ToStream(std::u16string_view text, ByteStream& stream) {
  if (text.empty() || text == u"*")
    return;
  // Unpack runs before Write, so bad data throws and leaves the stream unchanged.
  stream.Write(Unpack(text));
}

std::u16string NormalizeLineBreaks(std::u16string_view text) {
  std::u16string crs(text);
  // LF becomes CR first, so CR LF turns into CR CR and then folds to one CR. Two bare LFs fold to
  // one CR in the same way.
  std::replace(crs.begin(), crs.end(), u'\n', u'\r');
  return TrimStr(ReplaceAll(crs, u"\r\r", u"\r"));
}

// "Hi" is written as 04 00 00 00 01 48 00 69 00. Empty text is four zero bytes with no flag, as
// the reader expects.
void WriteStreamString(ByteStream& stream, std::u16string_view text) {
  uint32_t count = static_cast<uint32_t>(text.size() * 2);
  std::string bytes;
  bytes.reserve(5 + count);
  for (int i = 0; i < 4; ++i)
    bytes += static_cast<char>((count >> (8 * i)) & 0xFF);
  if (count != 0) {
    bytes += '\x01';
    for (char16_t c : text) {
      bytes += static_cast<char>(c & 0xFF);
      bytes += static_cast<char>(c >> 8);
    }
  }
  stream.Write(bytes);
}

std::optional<std::u16string> ReadStreamString(ByteStream& stream) {
  std::string head = stream.Read(4);
  if (head.size() < 4)
    return std::nullopt;
  int32_t count = 0;
  // Starts from the last byte, the highest one, and shifts in unsigned arithmetic so that the sign
  // bit causes no overflow.
  for (int i = 3; i >= 0; --i)
    count = static_cast<int32_t>((static_cast<uint32_t>(count) << 8) |
                                 static_cast<unsigned char>(head[static_cast<size_t>(i)]));
  if (count == 0)
    return std::u16string();
  // The extra 1 is the flag byte. The sign is tested first because -1 cast to size_t and increased
  // by 1 would wrap to 0 and pass.
  if (count < 0 || stream.Remaining() < static_cast<size_t>(count) + 1) {
    stream.fPosition = stream.fData.size();
    return std::nullopt;
  }
  std::string flag = stream.Read(1);
  std::string bytes = stream.Read(static_cast<size_t>(count));
  // A flag other than 0 is read as UTF-16; an odd last byte is then ignored.
  if (flag[0] == 0)
    return common::Utf8ToUtf16(bytes);
  std::u16string text;
  text.reserve(bytes.size() / 2);
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                  (static_cast<unsigned char>(bytes[i + 1]) << 8));
  return text;
}

} // namespace qev::client
