// The standard functions of every engine. Texts are UTF-8 and string functions count characters,
// not bytes; dates are TDateTime values (days since 30 December 1899, time as the fraction).
#include "extension/script/sysfunctions.h"

#include "common/utf.h"
#include "extension/script/engine.h"
#include "extension/script/errors.h"
#include "extension/script/scripttext.h"
#include "extension/script/sysformat.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <ctime>

namespace qev::ext::script {

namespace {

// Gives a reference, so that a handler can assign to a var parameter through it.
Value& P(Call& c, size_t i) {
  return c.params[i];
}

std::string Str(Call& c, size_t i) {
  return c.params[i].ToString();
}

int64_t Int(Call& c, size_t i) {
  return c.params[i].ToInt();
}

double Dbl(Call& c, size_t i) {
  return c.params[i].ToDouble();
}

// ParseNumber also takes numbers with a fraction, so the kind of the result is checked: "1.5" is a
// number but fails here. out is set only on success.
bool StrictInt(std::string_view text, int64_t& out) {
  Value v;
  if (!ParseNumber(text, v) || !v.IsInt())
    return false;
  out = v.RawInt();
  return true;
}

int64_t StrToIntOrFail(std::string_view s) {
  int64_t v;
  // Quotes at most the first 64 bytes, which keeps the message short when a script passes a long
  // text.
  if (!StrictInt(s, v))
    throw ScriptError("\"" + std::string(s.substr(0, 64)) + "\" is not a valid integer value");
  return v;
}

double StrToFloatOrFail(const std::string& s) {
  Value v;
  if (!ParseNumber(s, v))
    throw ScriptError("\"" + s.substr(0, 64) + "\" is not a valid floating point value");
  return v.ToDouble();
}

// Decimals are limited to 0 to 30, so the longest result, a sign, 309 digits, the point and 30
// decimals, fits the 400 bytes. Infinities and NaN have no digits to fix and go to FormatDouble.
std::string FixedText(double value, int64_t digits) {
  if (!std::isfinite(value))
    return FormatDouble(value);
  int precision = static_cast<int>(digits < 0 ? 0 : (digits > 30 ? 30 : digits));
  char buf[400];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, precision);
  if (ec != std::errc())
    return FormatDouble(value);
  return std::string(buf, end);
}

// The variable of a var parameter lends its value to the call (vm.cpp), so that a value no other
// variable holds is changed where it lies: a text grows inside its spare bytes and an array inside
// its spare elements, both doubled when full, and growing one element at a time stays linear. A
// value that another variable shares gets a copy of its own, as an assignment of the result would.
void ResizeArray(Value& target, size_t length) {
  // Only the elements that stay are copied, into room reserved for the new length, and the other
  // holders keep the old array. Elements added at the end are default values in both branches.
  if (target.IsShared()) {
    const std::vector<Value>& items = target.RawItems();
    std::vector<Value> copy;
    copy.reserve(length);
    copy.insert(copy.end(), items.begin(), items.begin() + std::min(length, items.size()));
    copy.resize(length);
    target = Value::Array(std::move(copy));
    return;
  }
  target.RawItems().resize(length);
}

void ResizeText(Value& target, size_t length) {
  // A number or other value becomes its text first, since the raw access below needs a string.
  if (!target.IsString())
    target = Value(target.ToString());
  const size_t size = target.RawString().size();
  if (length <= size) {
    target.ReplaceText(length, size - length, {}, true);
    return;
  }
  // Growing appends spaces. They are plain ASCII, which is what the last argument tells
  // ReplaceText; the empty text used for shrinking passes true for the same reason.
  target.ReplaceText(size, 0, std::string(length - size, ' '), true);
}

// Local time in whole seconds, read from the system clock once so that date and time belong to the
// same moment.
double NowValue() {
  std::time_t t = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  // The two platform functions take the same arguments in opposite order.
  localtime_s(&local, &t);
#else
  localtime_r(&t, &local);
#endif
  // std::tm counts years from 1900 and months from 0, while EncodeDateValue expects the full year
  // and months from 1.
  double date = EncodeDateValue(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  return date + (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) / 86400.0;
}

bool IsLeap(int64_t y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int64_t DaysIn(int64_t year, int64_t month) {
  static const int Days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Checked before the table is indexed; a month that does not exist has 0 days, and no error is
  // raised.
  if (month < 1 || month > 12)
    return 0;
  return Days[month - 1] + (month == 2 && IsLeap(year) ? 1 : 0);
}

// Byte range of `count` characters from the 1-based character `from` of the text parameter
// `index`, clamped to the text.
std::pair<size_t, size_t> CharRange(Call& c, size_t index, int64_t from, int64_t count) {
  // Turns the parameter into text if it is something else. This must come before RawBox, and
  // callers rely on it when they use the raw text of the same parameter afterwards.
  TextParam(c, index);
  const StringBox& text = P(c, index).RawBox();
  // Moves the start without shortening the count, so Copy(s, 0, 3) gives the first three
  // characters, as Copy(s, 1, 3) does.
  if (from < 1)
    from = 1;
  // A negative count gives an empty range at the end of the text, so a caller copies or removes
  // nothing.
  if (count < 0)
    return {text.Size, text.Size};
  // Character numbers beyond what a size holds (a 32-bit build) are past any text's end.
  const auto first = static_cast<uint64_t>(from - 1);
  // Added as unsigned numbers, because a large count, often used to mean the whole rest, could
  // overflow a signed sum. From 3 with count 2 gives characters 2 to 4 counted from 0, which are
  // bytes 4 to 8 in a text of two-byte letters.
  const uint64_t end = first + static_cast<uint64_t>(count);
  auto position = [](uint64_t i) { return static_cast<size_t>(std::min<uint64_t>(i, SIZE_MAX)); };
  return {CharOffsetOf(text, position(first)),
          CharOffsetOf(text, position(end < first ? UINT64_MAX : end))};
}

void DeleteChars(Call& c) {
  // A start below 1 deletes nothing. The test is needed here because CharRange would move the
  // start to 1 and the first characters would go.
  if (Int(c, 1) < 1)
    return;
  auto [a, b] = CharRange(c, 0, Int(c, 1), Int(c, 2));
  P(c, 0).ReplaceText(a, b - a, {}, true);
}

int64_t ToInteger(double d) {
  // The limits lie just inside the range of int64_t, outside which the cast is undefined; NaN
  // fails the comparison and raises the error too. Callers round or truncate first, so the cast
  // itself drops no fraction.
  if (!(d > -9.2e18 && d < 9.2e18))
    throw ScriptError("Invalid floating point operation");
  return static_cast<int64_t>(d);
}

double StrToDateTimeOrFail(const std::string& s, bool date, bool time) {
  // v stays unset when the parse fails, so it may be read only after the check.
  double v;
  if (!ParseDateTime(s, date, time, v))
    throw ScriptError("\"" + s.substr(0, 64) + "\" is not a valid date or time");
  return v;
}

// The functions, by the groups of the library's documentation: a table of static data, read by
// the library only as far as a program names its functions.
const PreparedFunction SystemFunctions[] = {
    // Conversions.
    {"function IntToStr(i: Integer): String",
     [](Call& c) {
       // The longest 64-bit number takes 20 characters with its sign, so the conversion cannot run
       // out of room.
       char digits[24];
       const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, Int(c, 0));
       c.result = Value::AsciiText(std::string_view(digits, static_cast<size_t>(end - digits)));
     }},
    {"function FloatToStr(e: Extended; num: byte=5): String",
     [](Call& c) {
       // Exactly -1 is written without decimals; other values get num of them, so 2.5 with the
       // default gives "2.50000".
       double e = Dbl(c, 0);
       c.result = Value(e == -1 ? std::string("-1") : FixedText(e, Int(c, 1)));
     }},
    {"function DateToStr(e: Extended): String",
     [](Call& c) { c.result = Value(FormatDateTimePattern("yyyy-mm-dd", Dbl(c, 0))); }},
    {"function TimeToStr(e: Extended): String",
     [](Call& c) { c.result = Value(FormatDateTimePattern("hh:nn:ss", Dbl(c, 0))); }},
    {"function DateTimeToStr(e: Extended): String",
     [](Call& c) {
       double d = Dbl(c, 0);
       // A value without a fraction is shown as a date alone: 45000 gives "2023-03-15" and 45000.5
       // gives "2023-03-15 12:00:00". Midnight is therefore not written out.
       bool timeless = d == std::floor(d);
       c.result = Value(FormatDateTimePattern(timeless ? "yyyy-mm-dd" : "yyyy-mm-dd hh:nn:ss", d));
     }},
    {"function BoolToStr(B: Boolean): string;",
     [](Call& c) { c.result = Value(P(c, 0).ToBool() ? "-1" : "0"); }},
    {"function VarToStr(v: Variant): String", [](Call& c) { c.result = Value(Str(c, 0)); }},
    {"function StrToInt(s: String): Integer",
     [](Call& c) { c.result = Value(StrToIntOrFail(TextParam(c, 0))); }},
    {"function StrToInt64(s: String): Int64",
     [](Call& c) { c.result = Value(StrToIntOrFail(TextParam(c, 0))); }},
    {"function StrToFloat(s: String): Extended",
     [](Call& c) { c.result = Value(StrToFloatOrFail(Str(c, 0))); }},
    {"function StrToDate(s: String): Extended",
     [](Call& c) { c.result = Value(StrToDateTimeOrFail(Str(c, 0), true, false)); }},
    {"function StrToTime(s: String): Extended",
     [](Call& c) { c.result = Value(StrToDateTimeOrFail(Str(c, 0), false, true)); }},
    {"function StrToDateTime(s: String): Extended",
     [](Call& c) { c.result = Value(StrToDateTimeOrFail(Str(c, 0), true, true)); }},
    {"function StrToBool(const S: string): Boolean;",
     [](Call& c) { c.result = Value(Value(Str(c, 0)).ToBool()); }},

    // Formatting.
    {"function Format(Fmt: String; Args: array): String",
     [](Call& c) { c.result = Value(FormatText(Str(c, 0), P(c, 1).Items())); }},
    {"function FormatFloat(Fmt: String; Value: Extended): String",
     [](Call& c) { c.result = Value(FormatFloatPattern(Str(c, 0), Dbl(c, 1) * 1.0)); }},
    {"function FormatDateTime(Fmt: String; DateTime: TDateTime): String",
     [](Call& c) { c.result = Value(FormatDateTimePattern(Str(c, 0), Dbl(c, 1))); }},
    // Declared for scripts that call it; like the original library it has no handler.
    {"function FormatMaskText(EditMask: string; Value: string): string", nullptr},

    // Dates.
    {"function EncodeDate(Year, Month, Day: Word): TDateTime",
     [](Call& c) { c.result = Value(EncodeDateValue(Int(c, 0), Int(c, 1), Int(c, 2))); }},
    {"procedure DecodeDate(Date: TDateTime; var Year, Month, Day: Word)",
     [](Call& c) {
       int y, m, d;
       // A value outside the range of DecodeDateValue sets the three variables to 0 and raises no
       // error.
       DecodeDateValue(Dbl(c, 0), y, m, d);
       P(c, 1) = Value(int64_t{y});
       P(c, 2) = Value(int64_t{m});
       P(c, 3) = Value(int64_t{d});
     }},
    {"function EncodeTime(Hour, Min, Sec, MSec: Word): TDateTime",
     [](Call& c) {
       int64_t h = Int(c, 0), m = Int(c, 1), s = Int(c, 2), ms = Int(c, 3);
       // Each part is checked by itself, so 90 minutes are refused and not carried over into the
       // hours.
       if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59 || ms < 0 || ms > 999)
         throw ScriptError("Invalid argument to time encode");
       c.result = Value(((h * 3600 + m * 60 + s) * 1000 + ms) / 86400000.0);
     }},
    {"procedure DecodeTime(Time: TDateTime; var Hour, Min, Sec, MSec: Word)",
     [](Call& c) {
       double t = Dbl(c, 0);
       // Subtracting the floor gives a fraction from 0 up even for negative dates: -1.25 has the
       // fraction 0.75, which is 18:00. Rounding to milliseconds absorbs the error of the binary
       // fraction, and the remainder keeps the hour below 24.
       int64_t ms = static_cast<int64_t>(std::llround((t - std::floor(t)) * 86400000.0)) % 86400000;
       P(c, 1) = Value(ms / 3600000);
       P(c, 2) = Value(ms / 60000 % 60);
       P(c, 3) = Value(ms / 1000 % 60);
       P(c, 4) = Value(ms % 1000);
     }},
    {"function Date: TDateTime", [](Call& c) { c.result = Value(std::floor(NowValue())); }},
    {"function Time: TDateTime",
     [](Call& c) {
       // Kept in a variable so that the floor is taken from the same reading; two readings could
       // fall on either side of midnight.
       double now = NowValue();
       c.result = Value(now - std::floor(now));
     }},
    {"function Now: TDateTime", [](Call& c) { c.result = Value(NowValue()); }},
    {"function DayOfWeek(aDate: TDateTime): Integer",
     [](Call& c) {
       // 30 December 1899 was a Saturday (7).
       int64_t days = static_cast<int64_t>(std::floor(Dbl(c, 0)));
       // Sunday is 1 and Saturday 7. Day 0 gives 13 % 7 + 1 = 7 and day 1 gives 14 % 7 + 1 = 1.
       // The added 7 makes up for the negative remainder of days before the epoch: day -1 gives 12
       // % 7 + 1 = 6, a Friday.
       c.result = Value(((days % 7) + 7 + 6) % 7 + 1);
     }},
    {"function IsLeapYear(Year: Word): Boolean",
     [](Call& c) { c.result = Value(IsLeap(Int(c, 0))); }},
    {"function DaysInMonth(nYear, nMonth: Integer): Integer",
     [](Call& c) { c.result = Value(DaysIn(Int(c, 0), Int(c, 1))); }},

    // Texts.
    {"function Length(s: Variant): Integer",
     [](Call& c) {
       const Value& v = P(c, 0);
       // Arrays are handled first, since TextParam below would replace the parameter with its
       // text.
       if (v.IsArray()) {
         c.result = Value(static_cast<int64_t>(v.Items().size()));
         return;
       }
       TextParam(c, 0);
       c.result = Value(static_cast<int64_t>(CharCountOf(P(c, 0).RawBox())));
     }},
    {"function Copy(s: String; from, count: Integer): String",
     [](Call& c) {
       auto [a, b] = CharRange(c, 0, Int(c, 1), Int(c, 2));
       // The part is a view into the parameter's own text, so nothing is copied until the result
       // is made.
       const std::string_view part = P(c, 0).RawString().substr(a, b - a);
       if (part.size() <= Engine::ShortTextBytes)
         c.result = c.engine.ShortText(part);
       else
         c.result = P(c, 0).IsAsciiText() ? Value::AsciiText(part) : Value(part);
     }},
    {"function Pos(substr, s: String): Integer",
     [](Call& c) {
       std::string_view sub = TextParam(c, 0), s = TextParam(c, 1);
       // An empty substr is not found and gives 0, although std::string_view::find would place it
       // at 0. The search runs over bytes, which works for UTF-8 because a whole character cannot
       // match in the middle of another.
       size_t at = sub.empty() ? std::string::npos : s.find(sub);
       if (at == std::string::npos) {
         c.result = Value(int64_t{0});
         return;
       }
       // Turns the byte offset into a character number from 1: in a text of two-byte letters,
       // offset 6 is character 4.
       c.result = Value(static_cast<int64_t>(CharIndexOf(P(c, 1).RawBox(), at)) + 1);
     }},
    {"procedure Delete(var s: String; from, count: Integer)", DeleteChars},
    {"procedure DeleteStr(var s: String; from, count: Integer)", DeleteChars},
    {"procedure Insert(s: String; var s2: String; pos: Integer)",
     [](Call& c) {
       // A range of no characters, used for its start. A position below 1 inserts before the first
       // character, and one past the end appends.
       size_t at = CharRange(c, 1, Int(c, 2), 0).first;
       TextParam(c, 0);
       // The last argument says whether the inserted text is ASCII, so that the target's own mark
       // can stay right.
       P(c, 1).ReplaceText(at, 0, P(c, 0).RawString(), P(c, 0).IsAsciiText());
     }},
    {"function Uppercase(s: String): String",
     [](Call& c) { c.result = Value(CaseMap(TextParam(c, 0), true)); }},
    {"function Lowercase(s: String): String",
     [](Call& c) { c.result = Value(CaseMap(TextParam(c, 0), false)); }},
    {"function Trim(s: String): String",
     [](Call& c) {
       std::string_view s = TextParam(c, 0);
       size_t a = 0, b = s.size();
       // Control characters go as well as spaces. The cast matters: where char is signed, the
       // bytes of non-ASCII letters are negative and would be trimmed away. In a text of blanks a
       // meets b and the result is empty.
       while (a < b && static_cast<unsigned char>(s[a]) <= ' ')
         ++a;
       while (b > a && static_cast<unsigned char>(s[b - 1]) <= ' ')
         --b;
       c.result = Value(s.substr(a, b - a));
     }},
    {"function NameCase(s: String): String",
     [](Call& c) {
       std::string lower = CaseMap(Str(c, 0), false);
       std::vector<size_t> starts = CharStarts(lower);
       std::string out;
       // Each character runs from its own start to the next entry, so the last entry serves only
       // as an end.
       for (size_t i = 0; i + 1 < starts.size(); ++i) {
         std::string ch = lower.substr(starts[i], starts[i + 1] - starts[i]);
         // Only a space begins a new word: "JOHN O'NEIL" becomes "John O'neil".
         bool first = i == 0 || lower[starts[i - 1]] == ' ';
         out += first ? CaseMap(ch, true) : ch;
       }
       c.result = Value(std::move(out));
     }},
    {"function CompareText(s, s1: String): Integer",
     [](Call& c) {
       c.result = Value(int64_t{CompareTextIgnoringCase(TextParam(c, 0), TextParam(c, 1))});
     }},
    {"function Chr(i: Integer): Char",
     [](Call& c) { c.result = Value(std::string(1, static_cast<char>(Int(c, 0) & 0xFF))); }},
    {"function Ord(ch: Char): Integer",
     [](Call& c) {
       std::string_view s = TextParam(c, 0);
       // An empty text gives 0. The cast keeps bytes from 128 up positive, so that Chr of the
       // number gives the same byte.
       c.result = Value(int64_t{s.empty() ? 0 : static_cast<unsigned char>(s[0])});
     }},
    {"procedure SetLength(var S: Variant; L: Integer)",
     [](Call& c) {
       int64_t n = Int(c, 1);
       if (n < 0)
         n = 0;
       // Refuses more than 268435456 before any memory is asked for; a negative length was already
       // taken as 0.
       if (n > (int64_t{1} << 28))
         throw ScriptError("Length too large");
       const auto length = static_cast<size_t>(n);
       Value& target = P(c, 0);
       // An array keeps its kind and is resized in place or as a copy; other values are treated as
       // text.
       if (target.IsArray()) {
         ResizeArray(target, length);
         return;
       }
       ResizeText(target, length);
     }},

    // Mathematics.
    {"function Round(e: Extended): Integer",
     [](Call& c) { c.result = Value(ToInteger(std::nearbyint(Dbl(c, 0)))); }},
    {"function Trunc(e: Extended): Integer",
     [](Call& c) { c.result = Value(ToInteger(std::trunc(Dbl(c, 0)))); }},
    {"function Int(e: Extended): Integer",
     [](Call& c) { c.result = Value(ToInteger(std::trunc(Dbl(c, 0)))); }},
    {"function Frac(X: Extended): Extended",
     [](Call& c) {
       double d = Dbl(c, 0);
       // The sign stays with the fraction: -1.25 gives -0.25, unlike the time of day in
       // DecodeTime, which counts up from the floor.
       c.result = Value(d - std::trunc(d));
     }},
    {"function Sqrt(e: Extended): Extended",
     [](Call& c) {
       const double x = Dbl(c, 0);
       // Raises a script error where std::sqrt would return NaN and let the calculation go on.
       if (x < 0)
         throw ScriptError("Invalid floating point operation");
       c.result = Value(std::sqrt(x));
     }},
    {"function Abs(e: Extended): Extended",
     [](Call& c) { c.result = Value(std::fabs(Dbl(c, 0))); }},
    {"function Sin(e: Extended): Extended", [](Call& c) { c.result = Value(std::sin(Dbl(c, 0))); }},
    {"function Cos(e: Extended): Extended", [](Call& c) { c.result = Value(std::cos(Dbl(c, 0))); }},
    {"function ArcTan(X: Extended): Extended",
     [](Call& c) { c.result = Value(std::atan(Dbl(c, 0))); }},
    {"function Tan(X: Extended): Extended", [](Call& c) { c.result = Value(std::tan(Dbl(c, 0))); }},
    {"function Exp(X: Extended): Extended", [](Call& c) { c.result = Value(std::exp(Dbl(c, 0))); }},
    {"function Ln(X: Extended): Extended",
     [](Call& c) {
       const double x = Dbl(c, 0);
       // Zero is refused along with negative numbers, as its logarithm would be minus infinity.
       if (x <= 0)
         throw ScriptError("Invalid floating point operation");
       c.result = Value(std::log(x));
     }},
    {"function Pi: Extended", [](Call& c) { c.result = Value(3.14159265358979323846); }},

    // Others.
    {"procedure Inc(var i: Integer; incr: Integer = 1)",
     [](Call& c) { P(c, 0) = Value(Int(c, 0) + Int(c, 1)); }},
    {"procedure Dec(var i: Integer; decr: Integer = 1)",
     [](Call& c) { P(c, 0) = Value(Int(c, 0) - Int(c, 1)); }},
    {"procedure RaiseException(Param: String)", [](Call& c) { throw ScriptError(Str(c, 0)); }},
    // Declared for scripts that call it; like the original library it has no handler.
    {"procedure ShowMessage(Msg: Variant)", nullptr},
    {"procedure Randomize",
     [](Call& c) {
       // Seeds the engine's own generator from the clock, so the numbers drawn by other engines
       // are not affected.
       c.engine.RandomGenerator().seed(
           static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
     }},
    {"function Random: Extended",
     [](Call& c) {
       // Dropping 11 of 64 bits leaves 53, as many as a double holds exactly. Scaled by 2 to the
       // power of -53 the result runs from 0 up to, but not including, 1.
       c.result = Value(static_cast<double>(c.engine.RandomGenerator()() >> 11) * 0x1.0p-53);
     }},
    {"function ValidInt(cInt: String): Boolean",
     [](Call& c) {
       int64_t v;
       // Uses the same test as StrToInt, so a text that is valid here converts there without an
       // error.
       c.result = Value(StrictInt(Str(c, 0), v));
     }},
    {"function ValidFloat(cFlt: String): Boolean",
     [](Call& c) {
       Value v;
       c.result = Value(ParseNumber(Str(c, 0), v));
     }},
    {"function ValidDate(cDate: String): Boolean",
     [](Call& c) {
       // A date value (a number) counts as valid when it names a day that can be written out.
       Value number;
       if (ParseNumber(Str(c, 0), number)) {
         int y, m, d;
         DecodeDateValue(number.ToDouble(), y, m, d);
         // DecodeDateValue gives year 0 for values it cannot decode, so those fail here along with
         // years that need more than four digits.
         c.result = Value(y >= 1 && y <= 9999);
         return;
       }
       double v;
       // The parsed value is dropped; a date that does not exist, such as 2024-02-30, comes back
       // as false and not as an error.
       c.result = Value(ParseDateTime(Str(c, 0), true, false, v));
     }},
    {"function ExtractFilePath(const FileName: string): string;",
     [](Call& c) {
       std::string s = Str(c, 0);
       // The separator stays in the result: "dir/a.txt" gives "dir/". A colon counts too, so a
       // bare drive prefix is kept, and a name without a separator gives an empty text.
       size_t at = s.find_last_of("\\/:");
       c.result = Value(at == std::string::npos ? std::string() : s.substr(0, at + 1));
     }},
    {"function VarArrayCreate(Bounds: Array; Typ: Integer): Variant",
     [](Call& c) {
       const auto& bounds = P(c, 0).Items();
       // Bounds come as low and high for each dimension, so their number must be even and at least
       // two.
       if (bounds.size() < 2 || bounds.size() % 2)
         throw ScriptError("VarArrayCreate needs pairs of bounds");
       // Innermost dimension first, so that each element of an outer array is its own array.
       Value element;
       // The bounds [0, 2, 1, 4] first make an array of 4 empty values, then an outer array of 3
       // such arrays. The loop ends after the first pair, and element then holds the whole.
       for (size_t i = bounds.size(); i >= 2; i -= 2) {
         int64_t count = bounds[i - 1].ToInt() - bounds[i - 2].ToInt() + 1;
         // High one below low makes an empty dimension; lower than that is an error. The upper
         // limit is 16777216 elements for one dimension.
         if (count < 0 || count > (int64_t{1} << 24))
           throw ScriptError("Invalid array bounds");
         std::vector<Value> items;
         items.reserve(static_cast<size_t>(count));
         for (int64_t k = 0; k < count; ++k)
           items.push_back(element.IsArray() ? Value::Array(element.Items()) : element);
         element = Value::Array(std::move(items));
       }
       c.result = element;
     }},
    {"function VarType(V: Variant): Integer",
     [](Call& c) {
       // By value kind: empty, null, Boolean, integer, double, text, array, object.
       static constexpr int64_t Codes[] = {0, 1, 11, 3, 5, 256, 8192 | 12, 20};
       const Value& v = P(c, 0);
       // The kind is used directly as an index, so Codes must keep the order of the kinds and have
       // an entry for each.
       int64_t code = Codes[static_cast<size_t>(v.Kind())];
       // The script's integers have 64 bits, but the code 3 stands for a 32-bit one; a larger
       // number such as 3000000000 reports 20, the value of varInt64.
       if (v.IsInt() && (v.RawInt() < INT32_MIN || v.RawInt() > INT32_MAX))
         code = 20;
       c.result = Value(code);
     }},
};

void RegisterTypesAndConstants(Library& lib) {
  // These names share one kind, and nothing about their different sizes is passed to the library.
  for (const char* name :
       {"Byte", "Word", "Integer", "Longint", "Cardinal", "TColor", "TAlphaColor", "Int64"})
    lib.AddType(name, TypeKind::Int);
  lib.AddType("Boolean", TypeKind::Bool);
  for (const char* name :
       {"Real", "Single", "Double", "Extended", "Currency", "TDate", "TTime", "TDateTime"})
    lib.AddType(name, TypeKind::Double);
  lib.AddType("Char", TypeKind::String);
  lib.AddType("String", TypeKind::String);
  lib.AddType("Variant", TypeKind::Variant);
  lib.AddType("Pointer", TypeKind::Variant);
  lib.AddType("Array", TypeKind::Array);
  lib.AddType("Constructor", TypeKind::Variant);
  lib.AddConst("True", "Boolean", Value(true));
  lib.AddConst("False", "Boolean", Value(false));
  // nil is the integer 0 under the type Variant, so it is a different value from Null on the next
  // line.
  lib.AddConst("nil", "Variant", Value(int64_t{0}));
  lib.AddConst("Null", "Variant", Value::Null());
  struct Code {
    const char* name;
    int value;
  };
  // The numbers that VarType returns are among these, so a script can compare its result by name.
  // An array gives 8192 + 12 = 8204, and masking that with varTypeMask leaves 12, varVariant.
  static constexpr Code Codes[] = {
      {"varEmpty", 0},     {"varNull", 1},      {"varSmallint", 2},    {"varInteger", 3},
      {"varSingle", 4},    {"varDouble", 5},    {"varCurrency", 6},    {"varDate", 7},
      {"varOleStr", 8},    {"varDispatch", 9},  {"varError", 10},      {"varBoolean", 11},
      {"varVariant", 12},  {"varUnknown", 13},  {"varShortInt", 16},   {"varByte", 17},
      {"varWord", 18},     {"varLongWord", 19}, {"varInt64", 20},      {"varStrArg", 72},
      {"varString", 256},  {"varAny", 257},     {"varTypeMask", 4095}, {"varArray", 8192},
      {"varByRef", 16384},
  };
  for (const Code& code : Codes)
    lib.AddConst(code.name, "Integer", Value(int64_t{code.value}));
}

} // namespace

// Writes the text back into the parameter, because the view that is returned needs storage that
// outlives this function. The view holds until the parameter is next changed, and the parameter's
// former kind is lost.
std::string_view TextParamConverted(Call& call, size_t index) {
  Value& v = call.params[index];
  v = Value(v.ToString());
  return v.RawString();
}

// Adds types, constants and functions but not the standard classes, which SystemLibrary puts on
// top.
void RegisterSystemFunctions(Library& library) {
  RegisterTypesAndConstants(library);
  library.AddPreparedFunctions(SystemFunctions);
}

std::shared_ptr<const Library> SystemLibrary() {
  // A local static is built on the first call, once even if several threads arrive together; later
  // calls share the same library.
  static const std::shared_ptr<const Library> Shared = [] {
    auto lib = std::make_shared<Library>();
    RegisterSystemFunctions(*lib);
    // Made when a program first names one of them.
    lib->AddDeferredClasses(StandardClassNames(), RegisterStandardClasses);
    // The library can be changed only while it is being filled; from here on it is handed out as
    // const, since its users share it.
    return std::shared_ptr<const Library>(std::move(lib));
  }();
  return Shared;
}

} // namespace qev::ext::script
