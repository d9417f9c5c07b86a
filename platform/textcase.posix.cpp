// Case mapping through ICU's root locale, so that no user locale (Turkish dotless i, say) changes
// what scripts get. ICU is opened the first time a text beyond ASCII is mapped: most runs map
// none, and loading it (with the C++ runtime it needs) weighs more than a short script's run.
#include "platform/textcase.h"

#include "platform/lazy_library.h"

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

// Each character of the text mapped on its own: a letter for a letter, as the Windows mapping
// does (ICU's full mappings would turn "ß" into "SS" and so make the two systems' scripts print
// different texts). The ASCII start of the text, most often all of it, maps without asking ICU:
// the letters from `asciiFrom` to 25 after it switch case.
template <typename TMap>
std::u16string MapEach(std::u16string_view text, TMap map, char16_t asciiFrom) {
  const auto length = static_cast<int32_t>(text.size());
  std::u16string out(text);
  int32_t i = 0;
  for (; i < length && text[i] < 0x80; ++i)
    if (text[i] >= asciiFrom && text[i] <= asciiFrom + 25)
      out[i] = static_cast<char16_t>(text[i] ^ 0x20);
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
