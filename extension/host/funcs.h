// Text helpers that every part of the extension shares: splitting and joining, identifiers made
// from captions, number texts, folder paths and digests. All texts are UTF-8; none of these keep
// state, so any thread may call them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qev::ext {

using TStringList = std::vector<std::string>;

// The byte order mark some editors put before UTF-8 text; the files the extension reads may start
// with it.
inline constexpr std::string_view Utf8Bom = "\xEF\xBB\xBF";

// The pieces joined with glue between each two.
std::string implode(std::string_view glue, const TStringList& pieces);

// Splits source at every byte-exact occurrence of separator. A positive limit caps the number of
// elements, the last one holding the rest of the source; 0 means no limit; a negative limit or an
// empty source gives no elements. A separator at the very end adds no empty last element.
TStringList Explode(std::string_view separator, std::string_view source, int limit = 0);

// Trimming in the extension removes bytes up to and including the space (control characters too).
std::string Trim(std::string_view text);
std::string LowerCaseAscii(std::string_view text);
std::string UpperCaseAscii(std::string_view text);
// Lower-cases Latin, Greek and Cyrillic letters as well as ASCII, the same on every platform and
// locale, because settings names and language keys must compare alike everywhere.
std::string LowerCaseUtf8(std::string_view text);
bool SameTextAscii(std::string_view a, std::string_view b);
// Byte position of needle in haystack compared without regard to ASCII case, or npos.
size_t FindTextAscii(std::string_view haystack, std::string_view needle, size_t from = 0);
void ReplaceAll(std::string& text, std::string_view from, std::string_view to);

// The action name without its category prefix: what follows the first ":", trimmed.
std::string StripActionPrefix(std::string_view text);
// True when every byte is a decimal digit (and for the empty text).
bool IsDigits(std::string_view text);
// A caption as a lower-case identifier of letters, digits and "_".
std::string NameToIdent(std::string_view name);
// Algorithm file names may hold only a-z, 0-9, "_", "-", "+" and "&" (checked after lower-casing).
bool IsValidScriptFileName(std::string_view name);

// A number text without the zeros after its last non-zero decimal ("," counts like ".").
std::string RemoveTrailingZeros(std::string_view text);
bool InStringArray(std::string_view text, const TStringList& items);

// Trimmed, "/" and "\" turned into the platform's separator, trailing separators removed: the
// stored form of a folder setting.
std::string NormalizeFolderPath(std::string_view path);

// MD5 of the text's bytes as 32 upper-case hexadecimal digits.
std::string MD5Hex(std::string_view text);

std::u16string Utf8ToUnicode(std::string_view text);
// The text's characters NUL-terminated; the empty text gives a pointer to an empty text, never
// null.
const char* PCharOf(const std::string& text);

} // namespace qev::ext
