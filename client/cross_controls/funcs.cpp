// List, string and value helpers shared by every unit of the client and by its scripts.
#include "client/cross_controls/funcs.h"

#include "client/scripter/htscriptparse.variables.h"
#include "common/asciicase.h"
#include "common/utf.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>

namespace qev::client {

namespace {

// Control characters count as blanks along with the space; a no-break space does not.
bool IsTrimmed(char16_t c) {
  return c <= 32;
}

// Characters outside ASCII become DEL instead of being dropped, so the number parsers refuse "1é2"
// and do not read it as 12.
std::string Narrow(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char16_t c : text)
    out += c < 128 ? static_cast<char>(c) : '\x7F';
  return out;
}

// [blanks] [sign] digits, in decimal or after "$" / "0x" in hexadecimal; the magnitude must fit
// 64 unsigned bits.
std::optional<std::pair<bool, uint64_t>> ParseSignedMagnitude(std::u16string_view text) {
  std::string narrow = Narrow(text);
  std::string_view s = narrow;
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
    s.remove_prefix(1);
  bool negative = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  if (!s.empty() && s.front() == '$') {
    // A lone "$" leaves nothing to parse and is refused. A lone "0x" is too short for the prefix
    // test and fails as decimal at the "x".
    base = 16;
    s.remove_prefix(1);
  } else if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  if (s.empty())
    return std::nullopt;
  uint64_t magnitude = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), magnitude, base);
  // The whole text must be used up, so "12 " and "12px" fail, as does a magnitude over 64 bits. A
  // second sign fails too, since an unsigned from_chars takes none.
  if (ec != std::errc() || end != s.data() + s.size())
    return std::nullopt;
  return std::pair{negative, magnitude};
}

} // namespace

std::optional<int64_t> TryTextToInt64(std::u16string_view text) {
  auto parsed = ParseSignedMagnitude(text);
  if (!parsed)
    return std::nullopt;
  auto [negative, magnitude] = *parsed;
  // The magnitude 2^63 is valid only with a minus sign, as the signed range reaches one further
  // below zero.
  constexpr uint64_t Limit = uint64_t{1} << 63;
  if (negative) {
    if (magnitude > Limit)
      return std::nullopt;
    // INT64_MIN is returned by name because its magnitude does not fit int64_t and could not be
    // negated after the cast.
    return magnitude == Limit ? INT64_MIN : -static_cast<int64_t>(magnitude);
  }
  if (magnitude >= Limit)
    return std::nullopt;
  return static_cast<int64_t>(magnitude);
}

std::optional<uint64_t> TryTextToUInt64(std::u16string_view text) {
  auto parsed = ParseSignedMagnitude(text);
  if (!parsed)
    return std::nullopt;
  auto [negative, magnitude] = *parsed;
  if (!negative)
    return magnitude;
  if (magnitude > (uint64_t{1} << 63))
    return std::nullopt;
  // Two's complement negation: "-1" gives 2^64 - 1, and "-0" gives 0. The bound above keeps
  // negative input within the signed 64-bit range.
  return ~magnitude + 1;
}

std::optional<double> TryTextToFloat(std::u16string_view text) {
  // Comma and dot both serve as the decimal sign, so "1,5" gives 1.5. There is no thousands
  // separator: "1,234.5" ends up with two dots and is refused.
  std::string s = Narrow(TrimStr(text));
  for (char& c : s)
    if (c == ',')
      c = '.';
  std::string_view view = s;
  // from_chars accepts a leading minus but not a plus, so the plus is taken off here.
  if (!view.empty() && view.front() == '+')
    view.remove_prefix(1);
  if (view.empty())
    return std::nullopt;
  double value = 0;
  auto [end, ec] = std::from_chars(view.data(), view.data() + view.size(), value);
  if (ec != std::errc() || end != view.data() + view.size())
    return std::nullopt;
  return value;
}

std::u16string UIntToText(uint64_t value) {
  std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

// Limit 0 means no limit, and a positive limit caps the number of pieces, the last taking the
// rest: "a,b,c" with limit 2 gives "a" and "b,c". Empty text or a negative limit gives no pieces.
// The pieces are views into `text`, so a callback that keeps them must copy, as Explode does.
void ExplodeEach(std::u16string_view separator, std::u16string_view text, int limit,
                 const std::function<void(std::u16string_view piece)>& take) {
  if (text.empty() || limit < 0)
    return;
  if (separator.empty()) {
    take(text);
    return;
  }
  size_t pos = 0;
  int pieces = 0;
  while (pos != text.size()) {
    // A one-character separator (the common case) is found without matching a whole text.
    const size_t found =
        separator.size() == 1 ? text.find(separator[0], pos) : text.find(separator, pos);
    bool lastByLimit = limit >= 1 && pieces == limit - 1;
    if (found == std::u16string_view::npos || lastByLimit) {
      take(text.substr(pos));
      break;
    }
    take(text.substr(pos, found - pos));
    ++pieces;
    pos = found + separator.size();
    // A separator at the very end still yields a last empty piece. The loop condition would
    // otherwise stop first, and "a," would give only "a".
    if (pos == text.size())
      take({});
  }
}

StringArray Explode(std::u16string_view separator, std::u16string_view text, int limit) {
  StringArray result;
  ExplodeEach(separator, text, limit,
              [&result](std::u16string_view piece) { result.emplace_back(piece); });
  return result;
}

VariantList ExplodeV(std::u16string_view separator, std::u16string_view text, int limit) {
  std::vector<Variant> values;
  // The list returned by Explode lives until the loop ends, so its strings can be moved out.
  for (auto& item : Explode(separator, text, limit))
    values.emplace_back(std::move(item));
  return values;
}

std::u16string Implode(std::u16string_view glue, const StringArray& items) {
  std::u16string result;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0)
      result += glue;
    result += items[i];
  }
  return result;
}

std::u16string ImplodeV(std::u16string_view glue, const VariantList& items) {
  StringArray texts;
  for (const auto& item : items)
    texts.push_back(item.ToText());
  return Implode(glue, texts);
}

// Surrounding blanks and letter case are ignored on both sides, so " Foo" matches "foo ". The key
// is prepared once, before the search.
bool InArray(std::u16string_view text, const StringArray& items) {
  const std::u16string key = LowerAscii(TrimStr(text));
  return std::any_of(items.begin(), items.end(),
                     [&](const std::u16string& item) { return LowerAscii(TrimStr(item)) == key; });
}

bool InArrayV(std::u16string_view text, const VariantList& items) {
  StringArray texts;
  for (const auto& item : items)
    texts.push_back(item.ToText());
  return InArray(text, texts);
}

bool InCardinalArray(uint32_t number, const std::vector<uint32_t>& items) {
  return std::find(items.begin(), items.end(), number) != items.end();
}

// Cuts at the first occurrence; when the part is absent the whole text comes back, in StrAfter
// too. For "a=b=c" and "=", StrBefore gives "a" and StrAfter "b=c".
std::u16string StrBefore(std::u16string_view text, std::u16string_view part) {
  size_t found = text.find(part);
  return std::u16string(found == std::u16string_view::npos ? text : text.substr(0, found));
}

std::u16string StrAfter(std::u16string_view text, std::u16string_view part) {
  size_t found = text.find(part);
  return std::u16string(found == std::u16string_view::npos ? text
                                                           : text.substr(found + part.size()));
}

// The result points into the caller's text and must not outlive it; TrimStr returns a copy
// instead.
std::u16string_view TrimmedView(std::u16string_view text) {
  while (!text.empty() && IsTrimmed(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && IsTrimmed(text.back()))
    text.remove_suffix(1);
  return text;
}

std::u16string TrimStr(std::u16string_view text) {
  return std::u16string(TrimmedView(text));
}

// Removes only the space character, so trailing tabs and line breaks stay, unlike with TrimStr.
std::u16string TrimRightSpaces(std::u16string_view text) {
  size_t last = text.size();
  while (last > 0 && text[last - 1] == u' ')
    --last;
  return std::u16string(text.substr(0, last));
}

std::u16string Spaces(int n) {
  return std::u16string(n > 0 ? static_cast<size_t>(n) : 0, u' ');
}

std::u16string MaskText(std::u16string_view text) {
  return std::u16string(text.size(), u'*');
}

int MinInt(int a, int b) {
  return std::min(a, b);
}

StringArray SortStrings(StringArray items) {
  // Compares code unit by code unit, with no locale, so "Z" sorts before "a".
  std::stable_sort(items.begin(), items.end());
  return items;
}

// For example, "img/btn-ok.png" becomes "IMG_BTN_OK_PNG".
std::u16string ToResourceName(std::u16string_view name) {
  std::u16string result(name);
  for (char16_t& c : result)
    if (c == u'.' || c == u'/' || c == u'\\' || c == u'-')
      c = u'_';
  return UpperAscii(result);
}

std::u16string UnquoteStr(std::u16string_view text) {
  if (text == u"\"\"")
    return {};
  // Only one outer pair is removed, and quotes inside stay as they are. A single quote character
  // is too short to be a pair and comes back unchanged.
  if (text.size() > 2 && text.front() == u'"' && text.back() == u'"')
    return std::u16string(text.substr(1, text.size() - 2));
  return std::u16string(text);
}

// Blanks are trimmed before the backslashes, so a blank after the last backslash does not protect
// it. A path of backslashes alone becomes empty.
std::u16string ExcludeTrailingBackslashes(std::u16string_view path) {
  std::u16string result = TrimStr(path);
  while (!result.empty() && result.back() == u'\\')
    result.pop_back();
  return result;
}

std::u16string ExtractFileNameEx(std::u16string_view path) {
  std::u16string result(path);
  // With slashes turned into backslashes, one search finds the last separator of either kind. A
  // path that ends in a separator gives an empty name.
  std::replace(result.begin(), result.end(), u'/', u'\\');
  size_t last = result.rfind(u'\\');
  return last == std::u16string::npos ? result : result.substr(last + 1);
}

std::u16string LeaveOnlyNumbers(std::u16string_view text) {
  std::u16string result;
  for (char16_t c : text)
    if (c >= u'0' && c <= u'9')
      result += c;
  return result;
}

bool IsNumeric(std::u16string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), IsNumberChar);
}

std::u16string CopyStr(std::u16string_view text) {
  return std::u16string(text);
}

// Returns the one-based position just after the last mark in the common prefix, or 0 when there is
// none. "Hi. Yes" and "Hi. No" share "Hi. ": the dot at index 2 gives 4, and with blankCounts the
// blank at index 3 gives 5.
int SentencePrefixLength(std::u16string_view a, std::u16string_view b, bool blankCounts) {
  int remembered = 0;
  for (size_t i = 0; i < a.size() && i < b.size() && a[i] == b[i]; ++i) {
    char16_t c = a[i];
    if (c == u'.' || c == u'!' || c == u'?' || c == u'\u2026' || (blankCounts && c == u' '))
      remembered = static_cast<int>(i) + 2;
  }
  return remembered;
}

std::u16string TrimCoinLeft(std::u16string_view text, std::u16string_view templ) {
  int p = SentencePrefixLength(templ, text, true);
  if (p < 1)
    return std::u16string(text);
  // The position is one-based, hence the minus 1: template "Hi. Yes" and text "Hi. No" give 5, so
  // the text is cut at index 4 and leaves "No".
  return TrimStr(text.substr(std::min(text.size(), static_cast<size_t>(p - 1))));
}

std::u16string LowerAscii(std::u16string_view text) {
  return common::LowerAscii(text);
}

std::u16string UpperAscii(std::u16string_view text) {
  return common::UpperAscii(text);
}

std::u16string ReplaceAll(std::u16string_view text, std::u16string_view from,
                          std::u16string_view to) {
  // An empty pattern would match at the same position forever.
  if (from.empty())
    return std::u16string(text);
  std::u16string result;
  size_t pos = 0;
  // The search goes on after each match in the source and never rescans the replacement, so three
  // CRs with CR CR replaced by CR give two.
  for (size_t found; (found = text.find(from, pos)) != std::u16string_view::npos;
       pos = found + from.size()) {
    result.append(text.substr(pos, found - pos));
    result.append(to);
  }
  result.append(text.substr(pos));
  return result;
}

void AppendEscaped(std::u16string& out, std::u16string_view text,
                   std::span<const TCharEscape> escapes) {
  // Most characters are escaped by none: a bit per ASCII character says which may be.
  uint64_t may[2] = {0, 0};
  // For example, "|" is 124 and sets bit 60 of the second word. Characters from 128 up have no bit
  // and always go on to the table.
  for (const auto& e : escapes)
    if (e.plain < 128)
      may[e.plain >> 6] |= uint64_t{1} << (e.plain & 63);
  // Start of the run not yet copied. Text is appended in whole runs when an escape is met, and the
  // tail after the loop.
  size_t plain = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c < 128 && !(may[c >> 6] >> (c & 63) & 1))
      continue;
    for (const auto& e : escapes) {
      if (c != e.plain)
        continue;
      out.append(text.substr(plain, i - plain));
      out.append(e.escaped);
      plain = i + 1;
      break;
    }
  }
  out.append(text.substr(plain));
}

std::u16string Unescaped(std::u16string_view text, std::span<const TCharEscape> escapes) {
  std::u16string out;
  size_t plain = 0;
  // The search resumes one character after each "&", even after a match, so an escape should hold
  // "&" only at its start. In "a&#44;b" the match at 1 moves the run start to 6, where "b"
  // remains. An "&" that begins no known escape stays as text.
  for (size_t amp = text.find(u'&'); amp != std::u16string_view::npos;
       amp = text.find(u'&', amp + 1)) {
    for (const auto& e : escapes) {
      if (text.substr(amp, e.escaped.size()) != e.escaped)
        continue;
      out.append(text.substr(plain, amp - plain));
      out += e.plain;
      plain = amp + e.escaped.size();
      break;
    }
  }
  out.append(text.substr(plain));
  return out;
}

int32_t StrToIntDefault(std::u16string_view text, int32_t defaultValue) {
  auto value = TryTextToInt64(text);
  // A number outside 32 bits gives the default; it is not cut down to fit.
  if (!value || *value < INT32_MIN || *value > INT32_MAX)
    return defaultValue;
  return static_cast<int32_t>(*value);
}

// Drops characters from the front until the rest parses as a whole: "id 42" gives 42 and "abc-7"
// gives -7. Text after the number is not skipped, so "42px" gives 0.
int64_t StrToInt64Lenient(std::u16string_view text) {
  while (!text.empty()) {
    if (auto value = TryTextToInt64(text))
      return *value;
    text.remove_prefix(1);
  }
  return 0;
}

int32_t PowerOfTwo(int n) {
  // exp and log are inexact, so the result is rounded to a whole number before the casts.
  double value = std::nearbyint(std::exp(n * std::log(2.0)));
  // The bound lies below 2^63, about 9.22e18, so the cast to int64_t is always in range. An n of
  // 63 or more returns 0.
  if (!(std::fabs(value) < 9.2e18))
    return 0;
  // Going through uint32_t keeps the low 32 bits, so n = 31 gives INT32_MIN.
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(value)));
}

bool BoolToByte(int64_t value) {
  return value != 0;
}

bool VarToBool(const Variant& value) {
  if (value.IsEmptyOrNull())
    return false;
  if (value.Type() == varBoolean)
    return value.RawInt() != 0;
  // Any text but "0" counts as true, even an empty one or "false". Only empty or null variants and
  // a false Boolean were settled before this.
  return value.ToText() != u"0";
}

void VarResult(const TSlot& value, Variant& result) {
  // The get hook runs before the value is read, so a change it makes to the variable can show in
  // the result. A slot without a variable has no hook to run.
  if (value.Var)
    value.Var->RunGetHook();
  result = value.Get();
}

void VarResult(const Variant& value, Variant& result) {
  result = value;
}

std::u16string VarToParamStr(const Variant& value, bool placeholder) {
  std::u16string result;
  if (value.Type() == varBoolean)
    result = value.RawInt() != 0 ? u"true" : u"false";
  else
    result = ReplaceAll(value.ToText(), u"\"", u"&#34;");
  // The placeholder is one NUL character. It is assigned by count, because a literal holding only
  // NUL would be read as an empty string.
  if (result.empty() && placeholder)
    result.assign(1, u'\0');
  return result;
}

int32_t VersionToInt(std::u16string_view text) {
  StringArray parts = Explode(u".", text);
  // Any other number of parts returns 0, but four parts with a bad one throw: "1.2.3." splits into
  // four, the last empty, and so raises the error.
  if (parts.size() != 4)
    return 0;
  uint32_t result = 0;
  for (const auto& part : parts) {
    auto value = TryTextToInt64(part);
    if (!value || *value < INT32_MIN || *value > INT32_MAX)
      throw EConvertError("'" + common::Utf16ToUtf8(part) + "' is not a valid integer value");
    result = result * 256 + static_cast<uint32_t>(*value);
  }
  return static_cast<int32_t>(result);
}

int64_t DateTimeToUnixTime(double dateTime) {
  // Day 25569 is the Unix epoch, so 25569.5 gives 43200. Rounding is needed because most times of
  // day have no exact binary fraction, and truncating could lose a second.
  return static_cast<int64_t>(std::nearbyint((dateTime - 25569.0) * 86400.0));
}

double UnixTimeToDateTime(int64_t seconds) {
  // The cast comes before the division, as integer division would drop the time of day.
  return static_cast<double>(seconds) / 86400 + 25569;
}

// Returns the message key of the first rule broken, or empty text for a valid name. Character
// rules are checked before length, so a short name with a bad character reports the character.
// Length is counted in UTF-16 units after trimming.
std::u16string CheckNickname(std::u16string_view name) {
  const std::u16string t = TrimStr(name);
  const size_t n = t.size();
  std::u16string error;
  int run = 0;
  for (size_t i = 0; i < n && error.empty(); ++i) {
    char16_t c = t[i];
    bool letter = IsLetterChar(c);
    bool space = IsWhiteSpaceChar(c);
    bool mark = c == u'-' || c == u'_' || c == u'.';
    if (!letter && !space && !mark) {
      error = u"nickname_request";
      break;
    }
    // A mark may not open or close the name; this is tested before the run of marks is counted.
    if (mark && (i == 0 || i == n - 1)) {
      error = u"simbol_begin";
      break;
    }
    // Marks and blanks share one counter, so "a. b" fails at the blank just as two blanks would.
    run = (mark || space) ? run + 1 : 0;
    if (run > 1)
      error = u"too_many_whitespaces";
  }
  // Lengths 4 to 32 are accepted, both included. An empty name skips the loop and ends up here.
  if (error.empty() && n < 4)
    error = u"too_short";
  if (error.empty() && n > 32)
    error = u"too_long";
  // The suffix is added only to an error, so "ab" gives "too_short#nickname".
  return error.empty() ? error : error + u"#nickname";
}

std::u16string userRoleToStr(int role) {
  switch (role) {
  case 2:
    return u"userrole_moder";
  case 3:
    return u"userrole_admin";
  case 4:
    return u"userrole_manager";
  // Every other number, 0, 1 and negatives included, counts as a plain user.
  default:
    return u"userrole_user";
  }
}

std::optional<std::u16string> RoomModeToStr(int mode) {
  static const char16_t* const Keys[] = {
      u"_app_server_status_new",    u"_app_server_status_waiting", u"_app_server_status_playing",
      u"_app_server_status_hidden", u"_app_server_status_closed",  u"_app_server_status_replacing",
      u"_app_server_status_closed", u"_app_server_status_closed",
  };
  // Bit 128 is ignored, so mode 130 reads as 2, the playing key. A negative mode keeps its sign
  // bit and is refused with the values above 7, which keeps the index inside the table.
  int cleared = mode & ~128;
  if (cleared < 0 || cleared > 7)
    return std::nullopt;
  return Keys[cleared];
}

} // namespace qev::client
