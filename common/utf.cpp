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

// The length of the run of ASCII bytes at the start of the text, eight bytes at a step.
size_t AsciiRun(const unsigned char* p, size_t size) {
  size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    uint64_t word;
    std::memcpy(&word, p + i, 8);
    if ((word & 0x8080808080808080ull) != 0)
      break;
  }
  while (i < size && p[i] < 0x80)
    ++i;
  return i;
}

size_t AsciiRun(const char16_t* p, size_t size) {
  size_t i = 0;
  for (; i + 4 <= size; i += 4) {
    uint64_t word;
    std::memcpy(&word, p + i, 8);
    if ((word & 0xFF80FF80FF80FF80ull) != 0)
      break;
  }
  while (i < size && p[i] < 0x80)
    ++i;
  return i;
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
      char16_t* to = out.data() + at;
      const unsigned char* from = bytes + i;
      size_t k = 0;
      for (; k + 8 <= run; k += 8) {
        to[k] = from[k];
        to[k + 1] = from[k + 1];
        to[k + 2] = from[k + 2];
        to[k + 3] = from[k + 3];
        to[k + 4] = from[k + 4];
        to[k + 5] = from[k + 5];
        to[k + 6] = from[k + 6];
        to[k + 7] = from[k + 7];
      }
      for (; k < run; ++k)
        to[k] = from[k];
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
      char* to = out.data() + at;
      for (size_t k = 0; k < run; ++k)
        to[k] = static_cast<char>(text[i + k]);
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
