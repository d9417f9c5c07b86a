// Reading a settings file's bytes as text in the encoding they were written in.
#include "common/settingstext.h"

#include "common/utf.h"

#include <algorithm>

namespace qev::common {

namespace {

constexpr std::string_view Utf8Mark = "\xEF\xBB\xBF";

// The UTF-16 units' text, or nothing when a surrogate stands alone or a byte is left over.
std::optional<std::string> FromUtf16(std::string_view bytes, TTextEncoding order) {
  if (bytes.size() % 2 != 0)
    return std::nullopt;
  std::u16string units(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i) {
    const auto first = static_cast<unsigned char>(bytes[2 * i]);
    const auto second = static_cast<unsigned char>(bytes[2 * i + 1]);
    units[i] = static_cast<char16_t>(order == TTextEncoding::Utf16LE ? first | (second << 8)
                                                                     : (first << 8) | second);
  }
  for (size_t i = 0; i < units.size(); ++i) {
    const bool high = units[i] >= 0xD800 && units[i] <= 0xDBFF;
    const bool low = units[i] >= 0xDC00 && units[i] <= 0xDFFF;
    if (low || (high && (i + 1 == units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF)))
      return std::nullopt;
    i += high;
  }
  return Utf16ToUtf8(units);
}

// UTF-16 without a mark: the high bytes of ASCII characters are NUL, at odd offsets in little-
// endian text and at even ones in big-endian text, and a settings file is mostly ASCII (its
// brackets, names and "="). A few characters of the other kind (U+4E00 is 00 4E) may stand among
// them; a few stray NUL bytes in UTF-8 text do not make it UTF-16.
std::optional<TTextEncoding> GuessUtf16(std::string_view bytes) {
  size_t even = 0, odd = 0;
  for (size_t i = 0; i < bytes.size(); ++i)
    if (bytes[i] == '\0')
      ++(i % 2 == 0 ? even : odd);
  const size_t units = bytes.size() / 2;
  if (odd * 4 >= units && even * 4 <= odd)
    return TTextEncoding::Utf16LE;
  if (even * 4 >= units && odd * 4 <= even)
    return TTextEncoding::Utf16BE;
  return std::nullopt;
}

// What the bytes are when they are no UTF-8: a UTF-8 mark makes them UTF-8 whatever follows it.
std::optional<TTextEncoding> Utf16Read(std::string_view bytes, bool& marked) {
  marked = false;
  if (bytes.starts_with(Utf8Mark))
    return std::nullopt;
  if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
    marked = true;
    return bytes[0] == '\xFF' ? TTextEncoding::Utf16LE : TTextEncoding::Utf16BE;
  }
  return bytes.find('\0') != std::string_view::npos ? GuessUtf16(bytes) : std::nullopt;
}

} // namespace

TSettingsText DecodeSettingsText(std::string_view bytes) {
  TSettingsText text;
  const auto refuse = [&text](std::string why) {
    text.Utf8.reset();
    text.Error = std::move(why);
    return std::move(text);
  };
  if (bytes.starts_with(std::string_view("\xFF\xFE\0\0", 4)) ||
      bytes.starts_with(std::string_view("\0\0\xFE\xFF", 4)))
    return refuse("UTF-32 text, which settings files are not read in");
  bool marked = false;
  const std::optional<TTextEncoding> utf16 = Utf16Read(bytes, marked);
  if (utf16)
    text.Utf8 = FromUtf16(marked ? bytes.substr(2) : bytes, *utf16);
  if (text.Utf8) {
    text.Encoding = *utf16;
  } else if (marked) {
    return refuse("UTF-16 text with a broken character");
  } else {
    // Also bytes that are no text at all: read as lines of bytes, they are written back as read.
    text.Utf8 = std::string(bytes);
  }
  // Tools that prepend a byte-order mark to text that already has one leave several; all of them
  // go, or the first line (perhaps a section header) would not be recognised.
  std::string& utf8 = *text.Utf8;
  size_t marks = 0;
  while (std::string_view(utf8).substr(marks, Utf8Mark.size()) == Utf8Mark)
    marks += Utf8Mark.size();
  utf8.erase(0, marks);
  // Every line end counts: CR LF, a lone LF and a lone CR.
  size_t lines = 1;
  for (size_t i = 0; i < utf8.size(); ++i)
    lines += utf8[i] == '\n' || (utf8[i] == '\r' && (i + 1 == utf8.size() || utf8[i + 1] != '\n'));
  if (lines > MaxSettingsLines)
    return refuse("more than " + std::to_string(MaxSettingsLines) + " lines");
  return text;
}

std::string SettingsFileBytes(std::string utf8) {
  bool marked = false;
  const std::optional<TTextEncoding> utf16 = Utf16Read(utf8, marked);
  const bool readOtherwise = utf8.starts_with(std::string_view("\0\0\xFE\xFF", 4)) ||
                             (utf16 && (marked || FromUtf16(utf8, *utf16)));
  if (readOtherwise)
    utf8.insert(0, Utf8Mark);
  return utf8;
}

} // namespace qev::common
