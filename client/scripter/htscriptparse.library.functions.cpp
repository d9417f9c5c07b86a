// The library's plain functions: arithmetic, conversions, texts, dates and the file-system
// routines every script may call, each registered under the declaration text scripts see.
#include "client/scripter/htscriptparse.library.h"
#include "client/scripter/htscriptparse.registry.h"
#include "client/scripter/htscriptparse.units.h"
#include "common/asciicase.h"
#include "common/base64.h"
#include "common/fspath.h"
#include "common/utf.h"
#include "platform/process.h"
#include "platform/textcase.h"
#include "platform/win.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <random>
#include <thread>
#include <zlib.h>

namespace qev::client {

namespace {

using std::u16string;
using Date = TDateTimeValue;

// Days from 0001-01-01 style civil dates to the script epoch 1899-12-30.
constexpr int64_t EpochDays = -25569; // 1899-12-30 relative to 1970-01-01

int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(static_cast<int64_t>(yoe) + era * 400 + (m <= 2));
}

bool IsLeap(int y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int DaysInMonthOf(int y, int m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : days[(m - 1) % 12];
}

double EncodeDate(int32_t y, int32_t m, int32_t d) {
  if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > DaysInMonthOf(y, m))
    throw EVariantError("Invalid argument to date encode");
  return static_cast<double>(DaysFromCivil(y, m, d) - EpochDays);
}

struct TParts {
  int Year, Month, Day, Hour, Minute, Second, Millisecond;
};

TParts Decode(double value) {
  TParts p{};
  const double whole = std::floor(value);
  CivilFromDays(static_cast<int64_t>(whole) + EpochDays, p.Year, p.Month, p.Day);
  int64_t ms = std::llround((value - whole) * 86400000.0);
  if (ms >= 86400000)
    ms = 86399999;
  p.Hour = static_cast<int>(ms / 3600000);
  p.Minute = static_cast<int>(ms / 60000 % 60);
  p.Second = static_cast<int>(ms / 1000 % 60);
  p.Millisecond = static_cast<int>(ms % 1000);
  return p;
}

// The window system's calendar clock, so that a script's time runs in virtual time under test.
double NowValue() {
  using namespace std::chrono;
  const auto now = platform::Windows().GetClock().WallNow();
  const double ms =
      static_cast<double>(duration_cast<milliseconds>(now.time_since_epoch()).count());
  return ms / 86400000.0 - static_cast<double>(EpochDays);
}

u16string Pad(int value, int width) {
  u16string t = IntToText(value);
  if (static_cast<int>(t.size()) < width)
    t.insert(0, width - t.size(), u'0');
  return t;
}

u16string DateText(double v) {
  const TParts p = Decode(v);
  return Pad(p.Year, 4) + u"-" + Pad(p.Month, 2) + u"-" + Pad(p.Day, 2);
}

u16string TimeText(double v) {
  const TParts p = Decode(v);
  return Pad(p.Hour, 2) + u":" + Pad(p.Minute, 2) + u":" + Pad(p.Second, 2);
}

// The number of letters from `i` on that are the same letter as at `i`, whatever their case.
size_t PatternRun(const u16string& pattern, size_t i) {
  const char16_t c = static_cast<char16_t>(pattern[i] | 0x20);
  size_t run = 1;
  while (i + run < pattern.size() && static_cast<char16_t>(pattern[i + run] | 0x20) == c)
    ++run;
  return run;
}

// FormatDateTime patterns: yyyy yy m mm mmm mmmm d dd ddd dddd h hh n nn s ss z zzz, "m" after
// an hour means minutes, quoted text stays as it is.
u16string FormatDate(const u16string& pattern, double value) {
  static const char16_t* const months[] = {u"January",   u"February", u"March",    u"April",
                                           u"May",       u"June",     u"July",     u"August",
                                           u"September", u"October",  u"November", u"December"};
  static const char16_t* const days[] = {u"Sunday",   u"Monday", u"Tuesday", u"Wednesday",
                                         u"Thursday", u"Friday", u"Saturday"};
  const TParts p = Decode(value);
  const int weekday = static_cast<int>(
      ((static_cast<int64_t>(std::floor(value)) + EpochDays) % 7 + 11) % 7); // 0 = Sunday
  u16string out;
  bool afterHour = false;
  for (size_t i = 0; i < pattern.size();) {
    const char16_t c = static_cast<char16_t>(pattern[i] | 0x20);
    const size_t run = PatternRun(pattern, i);
    if (pattern[i] == u'\'' || pattern[i] == u'"') {
      const size_t end = pattern.find(pattern[i], i + 1);
      out += pattern.substr(i + 1, end == u16string::npos ? u16string::npos : end - i - 1);
      i = end == u16string::npos ? pattern.size() : end + 1;
      continue;
    }
    switch (c) {
    case u'y':
      out += run <= 2 ? Pad(p.Year % 100, 2) : Pad(p.Year, 4);
      break;
    case u'm':
      if (afterHour && run <= 2)
        out += Pad(p.Minute, static_cast<int>(run));
      else if (run >= 4)
        out += months[p.Month - 1];
      else if (run == 3)
        out += u16string(months[p.Month - 1]).substr(0, 3);
      else
        out += Pad(p.Month, static_cast<int>(run));
      afterHour = false;
      break;
    case u'd':
      if (run >= 4)
        out += days[weekday];
      else if (run == 3)
        out += u16string(days[weekday]).substr(0, 3);
      else
        out += Pad(p.Day, static_cast<int>(run));
      break;
    case u'h':
      out += Pad(p.Hour, static_cast<int>(std::min<size_t>(run, 2)));
      afterHour = true;
      break;
    case u'n':
      out += Pad(p.Minute, static_cast<int>(std::min<size_t>(run, 2)));
      break;
    case u's':
      out += Pad(p.Second, static_cast<int>(std::min<size_t>(run, 2)));
      break;
    case u'z':
      out += Pad(p.Millisecond, run >= 3 ? 3 : 1);
      break;
    default:
      out.append(run, pattern[i]);
      break;
    }
    i += run;
  }
  return out;
}

double ParseDate(const u16string& text, bool wantDate, bool wantTime) {
  const std::string s = common::Utf16ToUtf8(text);
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, se = 0;
  double value = 0;
  const char* rest = s.c_str();
  int used = 0;
  if (wantDate) {
    if (std::sscanf(rest, " %d-%d-%d%n", &y, &mo, &d, &used) < 3 &&
        std::sscanf(rest, " %d.%d.%d%n", &d, &mo, &y, &used) < 3)
      throw EVariantError("'" + s + "' is not a valid date");
    value = EncodeDate(y, mo, d);
    rest += used;
  }
  if (wantTime) {
    const int n = std::sscanf(rest, " %d:%d:%d", &h, &mi, &se);
    if (n < 2 && !(wantDate && n <= 0))
      throw EVariantError("'" + s + "' is not a valid time");
    if (n >= 2) {
      if (h > 23 || mi > 59 || se > 59 || h < 0 || mi < 0 || se < 0)
        throw EVariantError("'" + s + "' is not a valid time");
      value += (h * 3600 + mi * 60 + se) / 86400.0;
    }
  }
  return value;
}

u16string TrimText(const u16string& s, bool left, bool right) {
  size_t from = 0, to = s.size();
  while (left && from < to && s[from] <= u' ')
    ++from;
  while (right && to > from && s[to - 1] <= u' ')
    --to;
  return s.substr(from, to - from);
}

// The platform's CompareText folds a to z to upper case, so "_" orders after the letters.
int32_t CompareTexts(const u16string& a, const u16string& b) {
  const int c = common::UpperAscii(std::u16string_view(a))
                    .compare(common::UpperAscii(std::u16string_view(b)));
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

double RoundToDigit(double value, int32_t digit) {
  const double scale = std::pow(10.0, -digit);
  return static_cast<double>(RoundHalfEven(value * scale)) / scale;
}

// FormatFloat patterns: "0" digits always written, "#" digits when needed, "," thousands, "."
// the decimal point (always "."); a literal text in quotes stays as it is.
u16string FormatFloatPattern(const u16string& pattern, double value) {
  const size_t point = pattern.find(u'.');
  const u16string whole = pattern.substr(0, point);
  const u16string fraction = point == u16string::npos ? u"" : pattern.substr(point + 1);
  const int minWhole = static_cast<int>(std::count(whole.begin(), whole.end(), u'0'));
  const int minFraction = static_cast<int>(std::count(fraction.begin(), fraction.end(), u'0'));
  const int maxFraction =
      minFraction + static_cast<int>(std::count(fraction.begin(), fraction.end(), u'#'));
  const bool thousands = whole.find(u',') != u16string::npos;
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, "%.*f", maxFraction, std::fabs(value));
  std::string digits = buffer;
  std::string intPart = digits.substr(0, digits.find('.'));
  std::string fracPart = maxFraction > 0 ? digits.substr(digits.find('.') + 1) : "";
  while (static_cast<int>(fracPart.size()) > minFraction && !fracPart.empty() &&
         fracPart.back() == '0')
    fracPart.pop_back();
  if (intPart == "0" && minWhole == 0)
    intPart.clear();
  if (static_cast<int>(intPart.size()) < minWhole)
    intPart.insert(0, minWhole - intPart.size(), '0');
  if (thousands) {
    // Built in one pass: a pattern of millions of zeros must not cost a move per separator.
    std::string grouped;
    grouped.reserve(intPart.size() + intPart.size() / 3);
    for (size_t i = 0; i < intPart.size(); ++i) {
      if (i > 0 && (intPart.size() - i) % 3 == 0)
        grouped += ',';
      grouped += intPart[i];
    }
    intPart = std::move(grouped);
  }
  std::string text = intPart + (fracPart.empty() ? "" : "." + fracPart);
  const bool negative = value < 0 && text.find_first_of("123456789") != std::string::npos;
  return common::Utf8ToUtf16((negative ? "-" : "") + (text.empty() ? std::string("0") : text));
}

// Reads a date-time by a pattern of d, m, y, h, n, s runs; other characters separate.
double ParseDateByPattern(const u16string& text, const u16string& pattern) {
  int parts[6] = {0, 1, 1, 0, 0, 0}; // year month day hour minute second
  size_t at = 0;
  bool afterHour = false;
  for (size_t i = 0; i < pattern.size();) {
    const char16_t c = static_cast<char16_t>(pattern[i] | 0x20);
    const size_t run = PatternRun(pattern, i);
    int* target = c == u'y'   ? &parts[0]
                  : c == u'm' ? (afterHour ? &parts[4] : &parts[1])
                  : c == u'd' ? &parts[2]
                  : c == u'h' ? &parts[3]
                  : c == u'n' ? &parts[4]
                  : c == u's' ? &parts[5]
                              : nullptr;
    if (c == u'h')
      afterHour = true;
    else if (c == u'm' && afterHour)
      afterHour = false;
    if (!target) {
      while (at < text.size() && !(text[at] >= u'0' && text[at] <= u'9'))
        ++at;
      i += run;
      continue;
    }
    int value = 0, n = 0;
    while (at < text.size() && text[at] >= u'0' && text[at] <= u'9' && n < 4) {
      value = value * 10 + (text[at++] - u'0');
      ++n;
    }
    if (n == 0) {
      if (at >= text.size())
        break; // a date without its time part
      throw EVariantError("'" + common::Utf16ToUtf8(text) + "' is not a valid date and time");
    }
    *target = c == u'y' && n <= 2 ? 2000 + value : value;
    i += run;
  }
  if (parts[3] > 23 || parts[4] > 59 || parts[5] > 59)
    throw EVariantError("'" + common::Utf16ToUtf8(text) + "' is not a valid date and time");
  return EncodeDate(parts[0], parts[1], parts[2]) +
         (parts[3] * 3600 + parts[4] * 60 + parts[5]) / 86400.0;
}

u16string ColorHex(uint32_t color) {
  // Colours are stored blue-green-red, as the platform keeps them; HTML writes red first.
  static const char16_t hex[] = u"0123456789ABCDEF";
  const uint32_t rgb = ((color & 0xff) << 16) | (color & 0xff00) | ((color >> 16) & 0xff);
  u16string out;
  for (int shift = 20; shift >= 0; shift -= 4)
    out += hex[(rgb >> shift) & 15];
  return out;
}

void RegisterSystem(THtScriptParser& g) {
  // 922337203685477.5807: currency values are scaled 64-bit integers.
  g.RegisterConst(u"MaxCurrency", Variant::OfInt(varCurrency, INT64_MAX));
  RegisterLibraryFunction(g, u"Abs(X: double): double", [](double x) { return std::fabs(x); });
  RegisterLibraryFunction(g, u"ArcTan(X: Extended): Extended",
                          [](double x) { return std::atan(x); });
  RegisterLibraryFunction(g, u"Cos(X: Extended): Extended", [](double x) { return std::cos(x); });
  RegisterLibraryFunction(g, u"Exp(X: Extended): Extended", [](double x) { return std::exp(x); });
  RegisterLibraryFunction(g, u"Frac(X: Extended): Extended",
                          [](double x) { return x - std::trunc(x); });
  RegisterLibraryFunction(g, u"Ln(X: Extended): Extended", [](double x) {
    if (!(x > 0))
      throw EVariantError("Invalid floating point operation");
    return std::log(x);
  });
  RegisterLibraryFunction(g, u"Sqrt(X: Extended): Extended", [](double x) {
    if (x < 0)
      throw EVariantError("Invalid floating point operation");
    return std::sqrt(x);
  });
  RegisterLibraryFunction(g, u"Sin(X: Extended): Extended", [](double x) { return std::sin(x); });
  RegisterLibraryFunction(g, u"Tangent(X: Extended): Extended",
                          [](double x) { return std::tan(x); });
  RegisterLibraryFunction(g, u"Odd(X: integer): boolean", [](int32_t x) { return (x & 1) != 0; });
  RegisterLibraryFunction(g, u"Ord(c: char): integer", [](Variant v) {
    if (v.IsString())
      return v.RawString().empty() ? 0 : static_cast<int32_t>(v.RawString()[0]);
    return v.AsInteger();
  });
  RegisterLibraryFunction(g, u"char(c: integer): char", [](int32_t c) {
    return Variant::OfInt(varWord, static_cast<uint16_t>(c));
  });
  RegisterLibraryFunction(g, u"Integer(v: variant): Integer",
                          [](Variant v) { return v.IsEmptyOrNull() ? 0 : v.AsInteger(); });
  RegisterLibraryFunction(g, u"string(v: variant): string",
                          [](Variant v) { return v.IsEmptyOrNull() ? u16string() : v.AsString(); });
  RegisterLibraryFunction(g, u"double(v: variant): double",
                          [](Variant v) { return v.IsEmptyOrNull() ? 0.0 : v.AsDouble(); });
  RegisterLibraryFunction(g, u"TDateTime(v: variant): TDateTime",
                          [](Variant v) { return Date{v.IsEmptyOrNull() ? 0.0 : v.AsDouble()}; });
  RegisterLibraryFunction(g, u"Pred(x: integer): integer", [](int32_t x) { return x - 1; });
  RegisterLibraryFunction(g, u"Succ(x: integer): integer", [](int32_t x) { return x + 1; });
  // The two bytes of the low word change places; the high word stays.
  RegisterLibraryFunction(g, u"Swap(x: integer): integer", [](int32_t x) {
    const auto u = static_cast<uint32_t>(x);
    return static_cast<int32_t>((u & 0xFFFF0000u) | ((u & 0xFFu) << 8) | ((u >> 8) & 0xFFu));
  });
  RegisterLibraryFunction(g, u"Sqr(X: double): double", [](double x) { return x * x; });
  // The host program's own command line: scripts run inside it and have none of their own.
  RegisterLibraryFunction(g, u"ParamCount(): integer", [] {
    return std::max<int32_t>(0, static_cast<int32_t>(platform::ThisProcessArguments().size()) - 1);
  });
  RegisterLibraryFunction(g, u"ParamStr(Index: integer): string", [](int32_t index) {
    const auto arguments = platform::ThisProcessArguments();
    return index >= 0 && index < static_cast<int32_t>(arguments.size())
               ? common::Utf8ToUtf16(arguments[index])
               : u16string();
  });
  RegisterLibraryFunction(g, u"Pi(): double", [] { return 3.141592653589793; });
  RegisterLibraryFunction(g, u"Randomize()", [] {});
  RegisterLibraryFunction(g, u"Random(ARange: integer): integer", [](int32_t range) {
    static std::mt19937 engine{std::random_device{}()};
    if (range <= 0)
      return 0;
    return static_cast<int32_t>(engine() % static_cast<uint32_t>(range));
  });
  RegisterLibraryFunction(g, u"Sleep(x: integer)", [](int32_t ms) {
    // Bounded, so that a script cannot hold its thread for long.
    std::this_thread::sleep_for(std::chrono::milliseconds(std::clamp(ms, 0, 10000)));
  });
  RegisterLibraryFunction(g, u"UTF8Encode(s: string): ansistring", [](u16string s) {
    const std::string bytes = common::Utf16ToUtf8(s);
    return Variant::OfString(varString, u16string(bytes.begin(), bytes.end()));
  });
  RegisterLibraryFunction(g, u"UTF8Decode(s: string): string", [](u16string s) {
    std::string bytes;
    for (char16_t c : s)
      bytes.push_back(static_cast<char>(c & 0xff));
    return common::Utf8ToUtf16(bytes);
  });
}

void RegisterSysUtils(THtScriptParser& g) {
  RegisterLibraryFunction(g, u"Abort()", [] { RaiseScriptError(u"Operation aborted"); });
  // The Ansi routines map every letter Unicode maps; SameText and CompareText stay ASCII-only.
  RegisterLibraryFunction(g, u"AnsiLowerCase(s: string): string",
                          [](const u16string& s) { return platform::LowerCaseText(s); });
  RegisterLibraryFunction(g, u"AnsiUpperCase(s: string): string",
                          [](const u16string& s) { return platform::UpperCaseText(s); });
  RegisterLibraryFunction(g, u"AnsiSameStr(s1, s2: string): boolean",
                          [](const u16string& a, const u16string& b) { return a == b; });
  RegisterLibraryFunction(
      g, u"AnsiSameText(s1, s2: string): boolean",
      [](u16string a, u16string b) { return platform::SameTextIgnoringCase(a, b); });
  RegisterLibraryFunction(g, u"SameStr(s1, s2: string): boolean",
                          [](u16string a, u16string b) { return a == b; });
  RegisterLibraryFunction(g, u"SameText(s1, s2: string): boolean",
                          [](u16string a, u16string b) { return SameText(a, b); });
  RegisterLibraryFunction(g, u"CompareText(s1, s2: string): integer", CompareTexts);
  auto quoted = [](u16string s) {
    u16string out = u"'";
    for (char16_t c : s) {
      if (c == u'\'')
        out += u'\'';
      out += c;
    }
    return out + u"'";
  };
  RegisterLibraryFunction(g, u"AnsiQuotedStr(s: string): string", quoted);
  RegisterLibraryFunction(g, u"QuotedStr(s: string): string", quoted);
  RegisterLibraryFunction(g, u"ChangeFileExt(FileName, Extension: string): string",
                          [](u16string name, u16string ext) {
                            const size_t dot = name.find_last_of(u".\\/");
                            if (dot != u16string::npos && name[dot] == u'.')
                              name.erase(dot);
                            return name + ext;
                          });
  RegisterLibraryFunction(g, u"CurrentYear(): integer", [] { return Decode(NowValue()).Year; });
  RegisterLibraryFunction(g, u"Date(): TDateTime", [] { return Date{std::floor(NowValue())}; });
  RegisterLibraryFunction(g, u"Now(): TDateTime", [] { return Date{NowValue()}; });
  RegisterLibraryFunction(g, u"DateToStr(DateTime: TDateTime): string",
                          [](Date d) { return DateText(d.Days); });
  RegisterLibraryFunction(g, u"TimetoStr(t: TDateTime): string",
                          [](Date d) { return TimeText(d.Days); });
  RegisterLibraryFunction(g, u"DayOfWeek(Date: TDateTime): integer", [](Date d) {
    return static_cast<int32_t>(((static_cast<int64_t>(std::floor(d.Days)) + EpochDays) % 7 + 11) %
                                7) +
           1;
  });
  RegisterLibraryFunction(
      g, u"EncodeDate(Year, Month, Day: integer): TDateTime",
      [](int32_t y, int32_t m, int32_t d) { return Date{EncodeDate(y, m, d)}; });
  RegisterLibraryFunction(
      g, u"EncodeTime(Hour, Min, Sec, s100: integer): TDateTime",
      [](int32_t h, int32_t m, int32_t s, int32_t ms) {
        if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59 || ms < 0 || ms > 999)
          throw EVariantError("Invalid argument to time encode");
        return Date{(h * 3600000.0 + m * 60000.0 + s * 1000.0 + ms) / 86400000.0};
      });
  RegisterLibraryFunction(g, u"FormatDateTime(Format: string; Value: TDateTime): string",
                          [](u16string f, Date d) { return FormatDate(f, d.Days); });
  RegisterLibraryFunction(g, u"IncMonth(Date: TDateTime; NumberOfMonths: Integer): TDateTime",
                          [](Date d, int32_t months) {
                            TParts p = Decode(d.Days);
                            int64_t index = int64_t{p.Year} * 12 + (p.Month - 1) + months;
                            const int y = static_cast<int>(index / 12),
                                      m = static_cast<int>(index % 12) + 1;
                            const int day = std::min(p.Day, DaysInMonthOf(y, m));
                            return Date{EncodeDate(y, m, day) + (d.Days - std::floor(d.Days))};
                          });
  RegisterLibraryFunction(g, u"FormatFloat(Format: string; Value: extended): string",
                          [](u16string f, double v) { return FormatFloatPattern(f, v); });
  RegisterLibraryFunction(g, u"IntToStr64(n: int64): string",
                          [](int64_t n) { return IntToText(n); });
  RegisterLibraryFunction(g, u"IntToHex(Value: Integer; Digits: Integer): string",
                          [](int32_t value, int32_t digits) {
                            static const char16_t hex[] = u"0123456789ABCDEF";
                            u16string out;
                            for (uint32_t u = static_cast<uint32_t>(value); u; u >>= 4)
                              out.insert(0, 1, hex[u & 15]);
                            // The width comes from the script: bounded like any text, padded at
                            // once.
                            if (digits > static_cast<int32_t>(MaxTextLength))
                              throw EVariantError("Text too long");
                            if (static_cast<int32_t>(out.size()) < std::max(digits, 1))
                              out.insert(0, std::max(digits, 1) - out.size(), u'0');
                            return out;
                          });
  RegisterLibraryFunction(g, u"StrToIntDef(S: string; Default: Integer): Integer",
                          [](u16string s, int32_t def) {
                            int32_t value = 0;
                            return TextToInteger32(s, value) ? value : def;
                          });
  RegisterLibraryFunction(g, u"StrToFloat(S: string): Extended", [](const u16string& s) {
    double value = 0;
    if (!TextToFloat(s, value))
      throw EVariantError("'" + common::Utf16ToUtf8(s) + "' is not a valid floating point value");
    return value;
  });
  RegisterLibraryFunction(g, u"StrToFloatDef(S: string; Default: Extended): Extended",
                          [](const u16string& s, double def) {
                            double value = 0;
                            return TextToFloat(s, value) ? value : def;
                          });
  RegisterLibraryFunction(g, u"StrToBool(s: string): boolean",
                          [](u16string s) { return Variant(std::move(s)).AsBoolean(); });
  RegisterLibraryFunction(g, u"StrToDate(s: string): TDateTime",
                          [](u16string s) { return Date{ParseDate(s, true, false)}; });
  RegisterLibraryFunction(g, u"StrToTime(s: string): TDateTime",
                          [](u16string s) { return Date{ParseDate(s, false, true)}; });
  RegisterLibraryFunction(g, u"StrToDateTime(s: string): TDateTime",
                          [](u16string s) { return Date{ParseDate(s, true, true)}; });
  RegisterLibraryFunction(g, u"Trim(s: string): string",
                          [](const u16string& s) { return TrimText(s, true, true); });
  RegisterLibraryFunction(g, u"TrimLeft(s: string): string",
                          [](const u16string& s) { return TrimText(s, true, false); });
  RegisterLibraryFunction(g, u"TrimRight(s: string): string",
                          [](const u16string& s) { return TrimText(s, false, true); });
  RegisterLibraryFunction(
      g, u"FloatToStrF(Value: Extended; Format: integer; Precision, Digits: Integer): string",
      [](double value, int32_t, int32_t, int32_t digits) {
        std::string text(64, '\0');
        const int n =
            std::snprintf(text.data(), text.size(), "%.*f", std::clamp(digits, 0, 18), value);
        text.resize(std::max(n, 0));
        return common::Utf8ToUtf16(text);
      });
  RegisterLibraryFunction(g, u"DirectoryExists(Path: string): boolean", [](u16string path) {
    std::error_code ec;
    return std::filesystem::is_directory(PathOf(path), ec);
  });
  RegisterLibraryFunction(g, u"DeleteFile(FileName: string): boolean", [](u16string name) {
    std::error_code ec;
    return std::filesystem::remove(PathOf(name), ec);
  });
  RegisterLibraryFunction(g, u"ForceDirectories(Dir: string)", [](u16string dir) {
    std::error_code ec;
    std::filesystem::create_directories(PathOf(dir), ec);
  });
  RegisterLibraryFunction(g, u"SplitString(const S, Delimiters: string): array of string",
                          [](u16string s, u16string delimiters) {
                            VarArray a;
                            a.ElementType = varUString;
                            size_t start = 0;
                            for (size_t i = 0; i <= s.size(); ++i) {
                              if (i == s.size() || delimiters.find(s[i]) != u16string::npos) {
                                a.Items.push_back(Variant(s.substr(start, i - start)));
                                start = i + 1;
                              }
                            }
                            return Variant::OfArray(std::move(a));
                          });
}

void RegisterMath(THtScriptParser& g) {
  auto whole = [](double x) {
    if (!FitsInteger32(x))
      throw EVariantError("Invalid floating point operation");
    return static_cast<int32_t>(x);
  };
  RegisterLibraryFunction(g, u"Ceil(X: double): integer",
                          [whole](double x) { return whole(std::ceil(x)); });
  RegisterLibraryFunction(g, u"Floor(X: double): integer",
                          [whole](double x) { return whole(std::floor(x)); });
  RegisterLibraryFunction(g, u"Power(Base, Exponent: Extended): Extended",
                          [](double b, double e) { return std::pow(b, e); });
  RegisterLibraryFunction(g, u"Sign(AValue: double): integer", [](double v) {
    return v > 0 ? 1 : v < 0 ? -1 : 0;
  });
  RegisterLibraryFunction(
      g, u"RoundTo(const AValue: Extended; const ADigit: integer = -2): extended", RoundToDigit);
  RegisterLibraryFunction(
      g, u"SimpleRoundTo(const AValue: Extended; const ADigit: integer = -2): extended",
      [](double value, int32_t digit) {
        const double scale = std::pow(10.0, -digit);
        return std::floor(value * scale + 0.5) / scale;
      });
}

void RegisterDateUtils(THtScriptParser& g) {
  RegisterLibraryFunction(g, u"YearOf(AValue: TDateTime): Word",
                          [](Date d) { return Decode(d.Days).Year; });
  RegisterLibraryFunction(g, u"MonthOf(AValue: TDateTime): Word",
                          [](Date d) { return Decode(d.Days).Month; });
  RegisterLibraryFunction(g, u"DayOf(AValue: TDateTime): Word",
                          [](Date d) { return Decode(d.Days).Day; });
  RegisterLibraryFunction(g, u"HourOf(AValue: TDateTime): Word",
                          [](Date d) { return Decode(d.Days).Hour; });
  RegisterLibraryFunction(g, u"MinuteOf(AValue: TDateTime): Word",
                          [](Date d) { return Decode(d.Days).Minute; });
  RegisterLibraryFunction(g, u"SecondOf(AValue: TDateTime): Word",
                          [](Date d) { return Decode(d.Days).Second; });
  RegisterLibraryFunction(g, u"MillisecondOf(AValue: TDateTime): Word",
                          [](Date d) { return Decode(d.Days).Millisecond; });
  RegisterLibraryFunction(g, u"StartOfTheYear(const AValue: TDateTime): TDateTime",
                          [](Date d) { return Date{EncodeDate(Decode(d.Days).Year, 1, 1)}; });
  RegisterLibraryFunction(g, u"EndOfTheYear(const AValue: TDateTime): TDateTime", [](Date d) {
    return Date{EncodeDate(Decode(d.Days).Year, 12, 31) + 86399999 / 86400000.0};
  });
  RegisterLibraryFunction(g, u"StartOfTheMonth(const AValue: TDateTime): TDateTime", [](Date d) {
    const TParts p = Decode(d.Days);
    return Date{EncodeDate(p.Year, p.Month, 1)};
  });
  RegisterLibraryFunction(g, u"EndOfTheMonth(const AValue: TDateTime): TDateTime", [](Date d) {
    const TParts p = Decode(d.Days);
    return Date{EncodeDate(p.Year, p.Month, DaysInMonthOf(p.Year, p.Month)) +
                86399999 / 86400000.0};
  });
  // Weeks as ISO 8601 counts them: Monday first, week 1 holds the year's first Thursday.
  auto isoDay = [](double days) { // 1 Monday .. 7 Sunday
    return static_cast<int32_t>(((static_cast<int64_t>(std::floor(days)) + 5) % 7 + 7) % 7) + 1;
  };
  RegisterLibraryFunction(g, u"WeekOf(AValue: TDateTime): Word", [isoDay](Date d) {
    const double thursday = std::floor(d.Days) - isoDay(d.Days) + 4;
    return static_cast<int32_t>((thursday - EncodeDate(Decode(thursday).Year, 1, 1)) / 7) + 1;
  });
  RegisterLibraryFunction(
      g, u"StartOfTheWeek(const AValue: TDateTime): TDateTime",
      [isoDay](Date d) { return Date{std::floor(d.Days) - isoDay(d.Days) + 1}; });
  RegisterLibraryFunction(g, u"EndOfTheWeek(const AValue: TDateTime): TDateTime", [isoDay](Date d) {
    return Date{std::floor(d.Days) - isoDay(d.Days) + 7 + 86399999 / 86400000.0};
  });
  RegisterLibraryFunction(g, u"DaysInYear(AValue: TDateTime): Word",
                          [](Date d) { return IsLeap(Decode(d.Days).Year) ? 366 : 365; });
  RegisterLibraryFunction(g, u"DaysInAYear(AYear: Word): Word",
                          [](int32_t y) { return IsLeap(y) ? 366 : 365; });
  RegisterLibraryFunction(g, u"DaysInMonth(AValue: TDateTime): Word", [](Date d) {
    const TParts p = Decode(d.Days);
    return DaysInMonthOf(p.Year, p.Month);
  });
  RegisterLibraryFunction(g, u"DaysInAMonth(AYear, AMonth: Word): Word", [](int32_t y, int32_t m) {
    if (m < 1 || m > 12)
      throw EVariantError("Invalid argument to date encode");
    return DaysInMonthOf(y, m);
  });
  RegisterLibraryFunction(
      g, u"MonthsBetween(const ANow, AThen: TDateTime): Integer",
      [](Date a, Date b) { return static_cast<int32_t>(std::fabs(a.Days - b.Days) / 30.4375); });
}

void RegisterHtmlUtils(THtScriptParser& g) {
  auto starts = [](u16string s, u16string start) {
    return !start.empty() && s.compare(0, start.size(), start) == 0;
  };
  auto ends = [](u16string s, u16string end) {
    return end.empty() ||
           (s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0);
  };
  RegisterLibraryFunction(g, u"AnsiStartsWith(s, start: string): boolean", starts);
  RegisterLibraryFunction(g, u"StartsWith(s, start: string): boolean", starts);
  RegisterLibraryFunction(g, u"AnsiEndsWith(s, start: string): boolean", ends);
  RegisterLibraryFunction(g, u"EndsWith(s, start: string): boolean", ends);
  RegisterLibraryFunction(g, u"FindChar(c: char; s: string; Start: integer = 1): integer",
                          [](const Variant& c, const u16string& s, int32_t start) {
                            const char16_t ch = c.IsString()
                                                    ? (c.RawString().empty() ? 0 : c.RawString()[0])
                                                    : static_cast<char16_t>(c.AsInteger());
                            const size_t at =
                                s.find(ch, static_cast<size_t>(std::max(start, 1) - 1));
                            return at == u16string::npos ? 0 : static_cast<int32_t>(at) + 1;
                          });
  RegisterLibraryFunction(g, u"BlankString(s: hstring): boolean",
                          [](u16string s) { return TrimText(s, true, true).empty(); });
  RegisterLibraryFunction(g, u"MonthNameEn(Month: integer): string", [](int32_t m) {
    static const char16_t* const names[] = {u"January",   u"February", u"March",    u"April",
                                            u"May",       u"June",     u"July",     u"August",
                                            u"September", u"October",  u"November", u"December"};
    return m >= 1 && m <= 12 ? u16string(names[m - 1]) : u16string();
  });
  RegisterLibraryFunction(g, u"DayNameEn(Month: integer): string", [](int32_t d) {
    static const char16_t* const names[] = {u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat", u"Sun"};
    return d >= 1 && d <= 7 ? u16string(names[d - 1]) : u16string();
  });
  RegisterLibraryFunction(g, u"iStrToFloat(s: string): double", [](u16string s) {
    for (auto& c : s)
      if (c == u',')
        c = u'.';
    return TextToNumber(s);
  });
  // The length argument is kept for the declaration; the whole text is encoded.
  RegisterLibraryFunction(g, u"HTMLEncode(s: hstring; NewLength : integer = -1): string",
                          [](u16string s, int32_t) { return HtmlEncode(s); });
  RegisterLibraryFunction(g, u"HTMLEncodeAttr(s: hstring; NewLength : integer = -1): string",
                          [](u16string s, int32_t) { return HtmlEncode(s); });
  RegisterLibraryFunction(g, u"HtEncodeUrl(s: hstring): hstring", [](u16string s) {
    static const char hex[] = "0123456789ABCDEF";
    u16string out;
    for (unsigned char b : common::Utf16ToUtf8(s)) {
      if (std::isalnum(b) || b == '-' || b == '_' || b == '.' || b == '~') {
        out += static_cast<char16_t>(b);
      } else {
        out += u'%';
        out += static_cast<char16_t>(hex[b >> 4]);
        out += static_cast<char16_t>(hex[b & 15]);
      }
    }
    return out;
  });
  RegisterLibraryFunction(g, u"HTMLColortoHex(Color: cardinal): string",
                          [](int64_t c) { return ColorHex(static_cast<uint32_t>(c)); });
  RegisterLibraryFunction(g, u"HTMLColortoStr(Color: cardinal): string",
                          [](int64_t c) { return u"#" + ColorHex(static_cast<uint32_t>(c)); });
  RegisterLibraryFunction(g, u"CalcStrCrc32(s: string): cardinal", [](u16string s) {
    const std::string bytes = common::Utf16ToUtf8(s);
    const uLong crc =
        crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size()));
    return Variant::OfInt(varLongWord, static_cast<uint32_t>(crc));
  });
  RegisterLibraryFunction(
      g, u"StrToDateFmt(s: string; format : string ='dd.mm.yyyy hh:nn:ss'): TDateTime",
      [](u16string s, u16string f) { return Date{ParseDateByPattern(s, f)}; });
  RegisterLibraryFunction(g, u"Base64DecodetoBytes(const s: string): TBytes", [](u16string s) {
    VarArray a;
    a.ElementType = varByte;
    for (unsigned char b : common::Base64Decode(common::Utf16ToUtf8(s)))
      a.Items.push_back(Variant::OfInt(varByte, b));
    return Variant::OfArray(std::move(a));
  });
  RegisterLibraryFunction(g, u"StringtoBytes(const s: string): TBytes", [](u16string s) {
    VarArray a;
    a.ElementType = varByte;
    for (char16_t c : s)
      a.Items.push_back(Variant::OfInt(varByte, c & 0xff));
    return Variant::OfArray(std::move(a));
  });
}

} // namespace

void RegisterLibraryFunctions(THtScriptParser& g) {
  RegisterSystem(g);
  RegisterSysUtils(g);
  RegisterMath(g);
  RegisterDateUtils(g);
  RegisterHtmlUtils(g);
}

} // namespace qev::client
