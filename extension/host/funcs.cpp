// Text helpers shared by the whole extension.
#include "extension/host/funcs.h"

#include "common/asciicase.h"
#include "common/digest.h"
#include "common/utf.h"
#include "platform/files.h"

#include <algorithm>

namespace qev::ext {
namespace {

// Supplies the text operations with which the rest of the extension builds names, lists and paths.
// Results are new values, except that ReplaceAll edits its argument and PCharOf lends out a
// pointer. IsBlank decides through Trim what counts as a blank, and StripActionPrefix,
// NameToIdent, RemoveTrailingZeros and NormalizeFolderPath trim before they look at the text.
// ASCII case work goes to the common helpers, while LowerCaseUtf8 takes any other text through
// UTF-16 and LowerUnit.
bool IsBlank(char c) {
  // The cast matters where char is signed: the bytes of a multi-byte UTF-8 character would be
  // negative there, count as blanks and be trimmed away.
  return static_cast<unsigned char>(c) <= ' ';
}

// Upper-case ranges of the BMP and how they map to lower case: a constant offset, or (Step 2)
// pairs where the upper-case letter is the even one of each pair.
struct TCaseRange {
  char16_t First, Last;
  int Offset;
  int Step;
};
// The ranges do not overlap, so the first match decides. Code units between them, such as 0x00D7
// (the multiplication sign), stay unchanged, and so do surrogates, which keeps pairs intact.
constexpr TCaseRange CaseRanges[] = {
    {0x0041, 0x005A, 32, 1}, {0x00C0, 0x00D6, 32, 1}, {0x00D8, 0x00DE, 32, 1},
    {0x0100, 0x012F, 1, 2},  {0x0132, 0x0137, 1, 2},  {0x0139, 0x0148, 1, -2},
    {0x014A, 0x0177, 1, 2},  {0x0179, 0x017E, 1, -2}, {0x0391, 0x03A1, 32, 1},
    {0x03A3, 0x03AB, 32, 1}, {0x0400, 0x040F, 80, 1}, {0x0410, 0x042F, 32, 1},
    {0x0460, 0x0481, 1, 2},  {0x048A, 0x04BF, 1, 2},  {0x04D0, 0x052F, 1, 2},
};

char16_t LowerUnit(char16_t c) {
  for (const auto& r : CaseRanges) {
    if (c < r.First || c > r.Last) {
      continue;
    }
    if (r.Step == 1) {
      return static_cast<char16_t>(c + r.Offset);
    }
    // Step 2 pairs start at an even code (upper, lower); Step -2 pairs start at an odd one.
    const bool upper = r.Step == 2 ? (c % 2 == 0) : (c % 2 == 1);
    // In a Step -2 range the odd 0x0139 becomes 0x013A, while 0x013A is already lower case and
    // comes back as it is.
    return upper ? static_cast<char16_t>(c + 1) : c;
  }
  // This letter lies between two paired ranges, but its lower case is far below it, not the next
  // code.
  if (c == 0x0178) {
    return 0x00FF;
  }
  return c;
}

} // namespace

std::string implode(std::string_view glue, const TStringList& pieces) {
  std::string result;
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) {
      result += glue;
    }
    result += pieces[i];
  }
  return result;
}

// "a,b,c" with limit 2 gives "a" and "b,c"; "a,,b" keeps its empty middle piece; "a,b," stops
// after "b" because pos has then reached the end. An empty separator gives the whole source as one
// element, whatever the limit.
TStringList Explode(std::string_view separator, std::string_view source, int limit) {
  TStringList result;
  if (source.empty() || limit < 0) {
    return result;
  }
  if (separator.empty()) {
    result.emplace_back(source);
    return result;
  }
  size_t pos = 0;
  while (pos < source.size()) {
    const size_t found = source.find(separator, pos);
    const bool last = found == std::string_view::npos ||
                      (limit > 0 && result.size() == static_cast<size_t>(limit) - 1);
    if (last) {
      result.emplace_back(source.substr(pos));
      break;
    }
    result.emplace_back(source.substr(pos, found - pos));
    pos = std::min(found + separator.size(), source.size());
  }
  return result;
}

std::string Trim(std::string_view text) {
  size_t first = 0;
  size_t last = text.size();
  while (first < last && IsBlank(text[first])) {
    ++first;
  }
  while (last > first && IsBlank(text[last - 1])) {
    --last;
  }
  return std::string(text.substr(first, last - first));
}

std::string LowerCaseAscii(std::string_view text) {
  return common::LowerAscii(text);
}

std::string UpperCaseAscii(std::string_view text) {
  return common::UpperAscii(text);
}

std::string LowerCaseUtf8(std::string_view text) {
  const bool ascii = std::all_of(text.begin(), text.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) {
    return LowerCaseAscii(text);
  }
  std::u16string wide = common::Utf8ToUtf16(text);
  std::transform(wide.begin(), wide.end(), wide.begin(), LowerUnit);
  return common::Utf16ToUtf8(wide);
}

bool SameTextAscii(std::string_view a, std::string_view b) {
  return common::SameTextAscii(a, b);
}

size_t FindTextAscii(std::string_view haystack, std::string_view needle, size_t from) {
  // Without this check the subtraction that gives last would wrap around to a huge position.
  if (needle.size() > haystack.size()) {
    return std::string_view::npos;
  }
  if (needle.empty()) {
    return from <= haystack.size() ? from : std::string_view::npos;
  }
  // Only places that start with the needle's first character in either case are compared: the
  // generated programs searched here are large.
  const char lower = common::LowerAsciiChar(needle[0]);
  const char upper = common::UpperAsciiChar(needle[0]);
  const size_t last = haystack.size() - needle.size();
  for (size_t i = from; i <= last; ++i) {
    // A first character without case, such as "_", lets find jump straight to the next candidate.
    // A hit beyond last leaves too little text to hold the needle.
    if (lower == upper) {
      i = haystack.find(lower, i);
      if (i == std::string_view::npos || i > last) {
        return std::string_view::npos;
      }
    } else if (haystack[i] != lower && haystack[i] != upper) {
      continue;
    }
    if (SameTextAscii(haystack.substr(i, needle.size()), needle)) {
      return i;
    }
  }
  return std::string_view::npos;
}

// Neither from nor to may be a view into text, whose characters move while the loop runs.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  if (from.empty()) {
    return;
  }
  for (size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos)) {
    text.replace(pos, from.size(), to);
    // Searching on behind the inserted text keeps a replacement that contains from, as in "a" to
    // "aa", from being replaced again without end.
    pos += to.size();
  }
}

std::string StripActionPrefix(std::string_view text) {
  std::string trimmed = Trim(text);
  const size_t colon = trimmed.find(':');
  if (colon == std::string::npos) {
    return trimmed;
  }
  // Only the first colon separates, so "Main: View: zoom" gives "View: zoom".
  return Trim(std::string_view(trimmed).substr(colon + 1));
}

bool IsDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Bytes other than ASCII letters, digits and spaces are dropped, "_" included, before spaces turn
// into "_". "Insert - Note" is first reduced to "insert  note" and then becomes "insert_note".
std::string NameToIdent(std::string_view name) {
  std::string kept;
  for (char c : Trim(LowerCaseAscii(name))) {
    if (c == ' ' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')) {
      kept += c;
    }
  }
  // Dropped characters can leave a space at an end: "Foo (!)" is "foo " here and would otherwise
  // become "foo_".
  kept = Trim(kept);
  std::string result;
  for (size_t i = 0; i < kept.size(); ++i) {
    if (kept[i] == ' ' && i + 1 < kept.size() && kept[i + 1] == ' ') {
      ++i; // one pass over non-overlapping pairs: "  " -> "_", "   " -> "__"
    }
    result += kept[i] == ' ' ? '_' : kept[i];
  }
  return result;
}

bool IsValidScriptFileName(std::string_view name) {
  // A dot or a path separator fails the test, so a name has to come without its extension; the
  // empty name passes.
  return std::all_of(name.begin(), name.end(), [](char c) {
    c = common::LowerAsciiChar(c);
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '+' ||
           c == '&';
  });
}

std::string RemoveTrailingZeros(std::string_view text) {
  std::string result = Trim(text);
  // A whole number leaves here, or "100" would shrink to "1". With a separator the loop stops
  // there at the latest: "1.500" gives "1.5", and "2.00" gives "2." and then "2".
  if (result.find_first_of(".,") == std::string::npos) {
    return result;
  }
  while (!result.empty() && result.back() == '0') {
    result.pop_back();
  }
  if (!result.empty() && (result.back() == '.' || result.back() == ',')) {
    result.pop_back();
  }
  return result;
}

bool InStringArray(std::string_view text, const TStringList& items) {
  return std::find(items.begin(), items.end(), text) != items.end();
}

std::string NormalizeFolderPath(std::string_view path) {
  std::string result = Trim(path);
  std::replace_if(
      result.begin(), result.end(), [](char c) { return c == '/' || c == '\\'; },
      platform::PathDelim);
  // A lone root separator names a folder of its own and stays.
  while (result.size() > 1 && result.back() == platform::PathDelim) {
    result.pop_back();
  }
  return result;
}

std::string MD5Hex(std::string_view text) {
  return common::Md5Hex(text);
}

std::u16string Utf8ToUnicode(std::string_view text) {
  return common::Utf8ToUtf16(text);
}

// The pointer is good only while text exists and is not modified, so it must not be kept from a
// temporary string.
const char* PCharOf(const std::string& text) {
  return text.c_str();
}

} // namespace qev::ext
