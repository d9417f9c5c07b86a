// The client's small shared routines: list and string helpers, value conversions, digests and
// the string encryption of stored secrets, the nickname rule and the keys of roles and room
// modes. Texts are UTF-16, as scripts see them; lengths count UTF-16 code units. The text forms
// that cross the wire are in funcs.codec.h, language templates in funcs.langtext.h, the log and
// system services in funcs.system.h.
#pragma once

#include "client/scripter/htscriptparse.values.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qev::client {

struct TSlot;

using StringArray = std::vector<std::u16string>;
using VariantList = std::vector<Variant>;

// A text that should have been a number; the message names the text.
class EConvertError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Lists and strings.
// The pieces Explode gives, handed over one by one without a list in between (a text of many
// fields becomes a script array directly).
void ExplodeEach(std::u16string_view separator, std::u16string_view text, int limit,
                 const std::function<void(std::u16string_view piece)>& take);
StringArray Explode(std::u16string_view separator, std::u16string_view text, int limit = 0);
VariantList ExplodeV(std::u16string_view separator, std::u16string_view text, int limit = 0);
std::u16string Implode(std::u16string_view glue, const StringArray& items);
std::u16string ImplodeV(std::u16string_view glue, const VariantList& items);
bool InArray(std::u16string_view text, const StringArray& items);
bool InArrayV(std::u16string_view text, const VariantList& items);
bool InCardinalArray(uint32_t number, const std::vector<uint32_t>& items);
std::u16string StrBefore(std::u16string_view text, std::u16string_view part);
std::u16string StrAfter(std::u16string_view text, std::u16string_view part);
std::u16string TrimStr(std::u16string_view text);
// The same part of the text, without a copy.
std::u16string_view TrimmedView(std::u16string_view text);
std::u16string TrimRightSpaces(std::u16string_view text);
std::u16string Spaces(int n);
std::u16string MaskText(std::u16string_view text);
int MinInt(int a, int b);
StringArray SortStrings(StringArray items);
std::u16string ToResourceName(std::u16string_view name);
std::u16string UnquoteStr(std::u16string_view text);
std::u16string ExcludeTrailingBackslashes(std::u16string_view path);
std::u16string ExtractFileNameEx(std::u16string_view path);
std::u16string LeaveOnlyNumbers(std::u16string_view text);
bool IsNumeric(std::u16string_view text);
std::u16string CopyStr(std::u16string_view text);
int SentencePrefixLength(std::u16string_view a, std::u16string_view b, bool blankCounts);
std::u16string TrimCoinLeft(std::u16string_view text, std::u16string_view templ);
std::u16string LowerAscii(std::u16string_view text);
std::u16string UpperAscii(std::u16string_view text);
std::u16string ReplaceAll(std::u16string_view text, std::u16string_view from,
                          std::u16string_view to);

// Character escapes of the "&#124;" kind: each escape begins with '&', holds no other '&' and
// none of the escaped characters, so one pass gives what replacing them one after another gives.
struct TCharEscape {
  char16_t plain;
  std::u16string_view escaped;
};
void AppendEscaped(std::u16string& out, std::u16string_view text,
                   std::span<const TCharEscape> escapes);
std::u16string Unescaped(std::u16string_view text, std::span<const TCharEscape> escapes);

// Character classes (Unicode letters, number characters, white space) of one code unit.
bool IsLetterChar(char16_t c);
bool IsNumberChar(char16_t c);
bool IsWhiteSpaceChar(char16_t c);

// Number texts as files and the wire carry them: integers with an optional sign, in decimal or
// after "$" or "0x" in hexadecimal (blanks before the number allowed); floats with "." or "," as
// decimal separator. Nothing when the text is no such number or leaves the range.
std::optional<int64_t> TryTextToInt64(std::u16string_view text);
// Also the whole unsigned range for decimal digits; negative texts wrap as two's complement.
std::optional<uint64_t> TryTextToUInt64(std::u16string_view text);
std::optional<double> TryTextToFloat(std::u16string_view text);
std::u16string UIntToText(uint64_t value);

// Values and numbers.
int32_t StrToIntDefault(std::u16string_view text, int32_t defaultValue);
int64_t StrToInt64Lenient(std::u16string_view text);
int32_t PowerOfTwo(int n);
bool BoolToByte(int64_t value);
bool VarToBool(const Variant& value);
// The value a script handler gives back: an argument that stands for a variable (a by-reference
// value) gives the variable's value as it is now, read through its read hook.
void VarResult(const TSlot& value, Variant& result);
void VarResult(const Variant& value, Variant& result);
std::u16string VarToParamStr(const Variant& value, bool placeholder);
// Throws EConvertError for a part of a four-part version that is not a number.
int32_t VersionToInt(std::u16string_view text);
// Date-times count days since 1899-12-30, as scripts keep them.
int64_t DateTimeToUnixTime(double dateTime);
double UnixTimeToDateTime(int64_t seconds);

// Digests of the UTF-8 bytes, upper-case hexadecimal.
std::u16string MD5Hex(std::u16string_view text);
std::u16string SHA1Hex(std::u16string_view text);
std::u16string SHA256Hex(std::u16string_view text);

// AES-256 in CFB mode with 8-bit feedback, keyed by the SHA-256 of SHA256Hex(password), Base64
// out. Other clients and stored data read these texts, so the key derivation and the fixed
// initialisation vector must not change. A wrong password gives garbled or empty text.
std::u16string EncryptString(std::u16string_view text, std::u16string_view password);
std::u16string DecryptString(std::u16string_view text, std::u16string_view password);

// The SASL PLAIN answer: Base64 text of U+0000, user, U+0000, password.
std::u16string MakePlainAuth(std::u16string_view user, std::u16string_view password);

// Names and room modes: keys of the language texts, untranslated.
std::u16string CheckNickname(std::u16string_view name);
std::u16string userRoleToStr(int role);
// Nothing for the modes that have no key (8 to 127).
std::optional<std::u16string> RoomModeToStr(int mode);

} // namespace qev::client
