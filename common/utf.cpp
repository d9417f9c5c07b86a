// Hand-written UTF-8/UTF-16 transcoding: small, allocation-light and total on bad input.
#include "common/utf.h"

#include <cstdint>
#include <cstring>

namespace qev::common {
namespace {

constexpr char32_t Replacement = 0xFFFD;
constexpr TUtf8Char Malformed{Replacement, 1, false};

} // namespace

TUtf8Char DecodeUtf8(std::string_view text, size_t at) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) {
    return {lead, 1, true};
  }
  size_t extra = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1, cp = lead & 0x1F, min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, cp = lead & 0x0F, min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, cp = lead & 0x07, min = 0x10000;
  } else {
    return Malformed;
  }
  if (at + extra >= text.size()) {
    return Malformed;
  }
  for (size_t k = 1; k <= extra; ++k) {
    const unsigned char c = byte(at + k);
    if ((c & 0xC0) != 0x80) {
      return Malformed;
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    return Malformed;
  }
  return {cp, extra + 1, true};
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

namespace {

// The length of the run of ASCII characters at the start of the text, eight bytes at a step:
// `highBits` has the bits set that only a character outside ASCII has in a word.
template <typename C> size_t AsciiRun(const C* p, size_t size, uint64_t highBits) {
  constexpr size_t PerWord = 8 / sizeof(C);
  size_t i = 0;
  for (; i + PerWord <= size; i += PerWord) {
    uint64_t word;
    std::memcpy(&word, p + i, 8);
    if ((word & highBits) != 0)
      break;
  }
  while (i < size && p[i] < 0x80)
    ++i;
  return i;
}

size_t AsciiRun(const unsigned char* p, size_t size) {
  return AsciiRun(p, size, 0x8080808080808080ull);
}

size_t AsciiRun(const char16_t* p, size_t size) {
  return AsciiRun(p, size, 0xFF80FF80FF80FF80ull);
}

// Copies ASCII characters between the encodings, eight at a step.
template <typename To, typename From> void CopyAscii(To* to, const From* from, size_t count) {
  size_t k = 0;
  for (; k + 8 <= count; k += 8)
    for (size_t j = 0; j < 8; ++j)
      to[k + j] = static_cast<To>(from[k + j]);
  for (; k < count; ++k)
    to[k] = static_cast<To>(from[k]);
}

} // namespace

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  for (size_t i = 0; i < text.size();) {
    // Scripts and package texts are mostly ASCII: a run of it is copied without decoding, eight
    // bytes at a step.
    if (const size_t run = AsciiRun(bytes + i, text.size() - i); run > 0) {
      const size_t at = out.size();
      out.resize(at + run);
      CopyAscii(out.data() + at, bytes + i, run);
      i += run;
      continue;
    }
    const TUtf8Char c = DecodeUtf8(text, i);
    i += c.Length;
    const char32_t cp = c.CodePoint;
    if (cp < 0x10000) {
      out += static_cast<char16_t>(cp);
      continue;
    }
    const char32_t v = cp - 0x10000;
    out += static_cast<char16_t>(0xD800 + (v >> 10));
    out += static_cast<char16_t>(0xDC00 + (v & 0x3FF));
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (const size_t run = AsciiRun(text.data() + i, text.size() - i); run > 0) {
      const size_t at = out.size();
      out.resize(at + run);
      CopyAscii(out.data() + at, text.data() + i, run);
      i += run;
      if (i == text.size())
        break;
    }
    char32_t cp = text[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = Replacement;
    }
    AppendUtf8(out, cp);
  }
  return out;
}

size_t Utf8Length(std::string_view text) {
  size_t count = 0;
  for (size_t i = 0; i < text.size(); ++count) {
    i += DecodeUtf8(text, i).Length;
  }
  return count;
}

} // namespace qev::common
