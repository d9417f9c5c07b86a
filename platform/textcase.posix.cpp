// Case mapping through ICU's root locale, so that no user locale (Turkish dotless i, say) changes
// what scripts get. ICU is opened the first time a text beyond ASCII is mapped: most runs map
// none, and loading it (with the C++ runtime it needs) weighs more than a short script's run.
#include "platform/textcase.h"

#include "platform/lazy_library.h"

#include <cstdint>
#include <cstring>
#include <unicode/uchar.h>
#include <unicode/utf16.h>
#include <unicode/uversion.h>

namespace qev::platform {

namespace {

// ICU's exported names carry its version ("u_toupper_72"); the headers' renaming gives them.
#define QEV_ICU_NAME_OF(x) #x
#define QEV_ICU_NAME(x) QEV_ICU_NAME_OF(x)

using TCharMap = UChar32 (*)(UChar32);

struct TIcuCase {
  TCharMap Upper = nullptr, Lower = nullptr;
};

// Without ICU (a system missing the library) characters beyond ASCII keep their case.
UChar32 Unchanged(UChar32 c) {
  return c;
}

const TIcuCase& IcuCase() {
  static const TIcuCase icu = [] {
    static LazyLibrary library({"libicuuc.so." QEV_ICU_NAME(U_ICU_VERSION_MAJOR_NUM)});
    TIcuCase found;
    if (!library.Bind(found.Upper, QEV_ICU_NAME(u_toupper)) ||
        !library.Bind(found.Lower, QEV_ICU_NAME(u_tolower)))
      found.Upper = found.Lower = Unchanged;
    return found;
  }();
  return icu;
}

UChar32 ToUpper(UChar32 c) {
  return IcuCase().Upper(c);
}

UChar32 ToLower(UChar32 c) {
  return IcuCase().Lower(c);
}

// Switches the case of the letters from `asciiFrom` to 25 after it in the ASCII start of a text,
// four units at a time (case mapping is most of what a script's text routines cost); returns
// where that start ends. Within a group of ASCII units no sum below carries into the next unit:
// bit 7 of a unit plus 0x80 - asciiFrom says "at or above asciiFrom", plus 0x80 - (asciiFrom + 26)
// "past the last letter".
int32_t SwitchAsciiLetters(char16_t* text, int32_t length, char16_t asciiFrom) {
  constexpr uint64_t Units = 0x0001000100010001;
  constexpr uint64_t High = 0xff80 * Units;
  const uint64_t fromLetter = (0x80 - asciiFrom) * Units;
  const uint64_t pastLetters = (0x80 - (asciiFrom + 26)) * Units;
  int32_t i = 0;
  for (; i + 4 <= length; i += 4) {
    uint64_t group;
    std::memcpy(&group, text + i, sizeof group);
    if (group & High)
      break;
    const uint64_t letters = (group + fromLetter) & ~(group + pastLetters) & (0x80 * Units);
    group ^= letters >> 2;
    std::memcpy(text + i, &group, sizeof group);
  }
  for (; i < length && text[i] < 0x80; ++i)
    if (text[i] >= asciiFrom && text[i] <= asciiFrom + 25)
      text[i] = static_cast<char16_t>(text[i] ^ 0x20);
  return i;
}

// Each character of the text mapped on its own: a letter for a letter, as the Windows mapping
// does (ICU's full mappings would turn "ß" into "SS" and so make the two systems' scripts print
// different texts). The ASCII start of the text, most often all of it, maps without asking ICU:
// the letters from `asciiFrom` to 25 after it switch case.
template <typename TMap>
std::u16string MapEach(std::u16string_view text, TMap map, char16_t asciiFrom) {
  const auto length = static_cast<int32_t>(text.size());
  std::u16string out(text);
  int32_t i = SwitchAsciiLetters(out.data(), length, asciiFrom);
  if (i == length)
    return out;
  out.resize(static_cast<size_t>(i));
  while (i < length) {
    UChar32 c;
    U16_NEXT(text.data(), i, length, c);
    const UChar32 mapped = U_IS_SURROGATE(c) ? c : map(c);
    if (U_IS_BMP(mapped)) {
      out += static_cast<char16_t>(mapped);
    } else {
      out += static_cast<char16_t>(U16_LEAD(mapped));
      out += static_cast<char16_t>(U16_TRAIL(mapped));
    }
  }
  return out;
}

// A letter's lower case of its upper case; A to Z without a call.
UChar32 FoldedLetter(UChar32 c) {
  if (c < 0x80)
    return c >= u'A' && c <= u'Z' ? c + (u'a' - u'A') : c;
  return U_IS_SURROGATE(c) ? c : ToLower(ToUpper(c));
}

// Where a character's UTF-16 form stands in the order of UTF-16 units: the characters from
// U+E000 to U+FFFF come after every pair of surrogates.
UChar32 UnitOrder(UChar32 c) {
  return c >= 0xE000 && c <= 0xFFFF ? c + 0x110000 : c;
}

} // namespace

std::u16string ChangeTextCase(std::u16string_view text, TTextCase to) {
  if (to == TTextCase::Upper)
    return MapEach(text, ToUpper, u'a');
  return MapEach(text, ToLower, u'A');
}

std::u16string FoldTextCase(std::u16string_view text) {
  return MapEach(text, FoldedLetter, u'A');
}

int CompareTextIgnoringCaseFrom(std::u16string_view a, std::u16string_view b, size_t from) {
  // The texts are equal before `from`, so a pair split there starts one unit earlier in both.
  auto i = static_cast<int32_t>(from), j = i;
  if (i > 0 && U16_IS_TRAIL(a[i]) && U16_IS_LEAD(a[i - 1]))
    j = --i;
  const auto lengthA = static_cast<int32_t>(a.size()), lengthB = static_cast<int32_t>(b.size());
  while (i < lengthA && j < lengthB) {
    UChar32 x, y;
    U16_NEXT(a.data(), i, lengthA, x);
    U16_NEXT(b.data(), j, lengthB, y);
    if (x == y)
      continue;
    x = UnitOrder(FoldedLetter(x));
    y = UnitOrder(FoldedLetter(y));
    if (x != y)
      return x < y ? -1 : 1;
  }
  return static_cast<int>(i < lengthA) - static_cast<int>(j < lengthB);
}

} // namespace qev::platform
