// Hand-written UTF-8/UTF-16 transcoding: small, allocation-light and total on bad input.
#include "common/utf.h"

#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// ASCII characters copied between the encodings, sixteen at a step where the processor has the
// vector instructions for it.
void WidenAscii(char16_t* to, const unsigned char* from, size_t count) {
  size_t k = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (; k + 16 <= count; k += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + k));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + k), _mm_unpacklo_epi8(bytes, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + k + 8), _mm_unpackhi_epi8(bytes, zero));
  }
#endif
  for (; k < count; ++k)
    to[k] = from[k];
}

void NarrowAscii(char* to, const char16_t* from, size_t count) {
  size_t k = 0;
#if defined(__SSE2__)
  for (; k + 16 <= count; k += 16) {
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + k));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + k + 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + k), _mm_packus_epi16(low, high));
  }
#endif
  for (; k < count; ++k)
    to[k] = static_cast<char>(from[k]);
}

} // namespace

std::u16string Utf8ToUtf16(std::string_view text) {
  // A UTF-8 text never has more UTF-16 units than bytes: the text is written in place, then cut.
  std::u16string out(text.size(), u'\0');
  char16_t* to = out.data();
  size_t at = 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  for (size_t i = 0; i < text.size();) {
    // Scripts and package texts are mostly ASCII: a run of it is copied without decoding.
    if (const size_t run = AsciiRun(bytes + i, text.size() - i); run > 0) {
      WidenAscii(to + at, bytes + i, run);
      at += run;
      i += run;
      continue;
    }
    const TUtf8Char c = DecodeUtf8(text, i);
    i += c.Length;
    const char32_t cp = c.CodePoint;
    if (cp < 0x10000) {
      to[at++] = static_cast<char16_t>(cp);
      continue;
    }
    if (at + 2 > out.size()) { // a pair from fewer than two bytes: never from a decoder that holds
      out.resize(at + 2);
      to = out.data();
    }
    const char32_t v = cp - 0x10000;
    to[at++] = static_cast<char16_t>(0xD800 + (v >> 10));
    to[at++] = static_cast<char16_t>(0xDC00 + (v & 0x3FF));
  }
  out.resize(at);
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (const size_t run = AsciiRun(text.data() + i, text.size() - i); run > 0) {
      const size_t at = out.size();
      out.resize(at + run);
      NarrowAscii(out.data() + at, text.data() + i, run);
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

bool IsUtf8(std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    if (static_cast<unsigned char>(text[at]) < 0x80) {
      ++at;
      continue;
    }
    const TUtf8Char c = DecodeUtf8(text, at);
    if (!c.Valid) {
      return false;
    }
    at += c.Length;
  }
  return true;
}

size_t Utf8Length(std::string_view text) {
  size_t count = 0;
  for (size_t i = 0; i < text.size(); ++count) {
    i += DecodeUtf8(text, i).Length;
  }
  return count;
}

} // namespace qev::common
