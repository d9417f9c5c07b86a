// The library's dates: a date-time is a double of days since 1899-12-30 whose whole part is the day
// and whose fraction, whatever the sign of the value, is the time of day; so -1.25 is 1899-12-29
// 06:00. Only days of the years 1 to 9999 are dates: every routine that reads a date refuses other
// values, infinities and NaN with a script error instead of converting them.
#include "client/scripter/htscriptparse.library.h"
#include "client/scripter/htscriptparse.registry.h"
#include "client/scripter/htscriptparse.values.h"
#include "common/utf.h"
#include "platform/win.h"

#include <chrono>
#include <cmath>
#include <cstdio>

namespace qev::client {

namespace {

using std::u16string;
using Date = TDateTimeValue;

// Added to a day number this gives days since 1970-01-01, the count the civil calendar routines
// use; subtracted it goes back, so 1970-01-01 is day 25569.
constexpr int64_t EpochDays = -25569; // 1899-12-30 relative to 1970-01-01
constexpr int64_t FirstDay = -693593; // 0001-01-01
constexpr int64_t LastDay = 2958465;  // 9999-12-31
constexpr int64_t MsPerDay = 86400000;

// The system's format settings for dates and times.
constexpr const char16_t* ShortDateFormat = u"yyyy-mm-dd";
// AppendDateTime calls itself with these patterns for "c", "ddddd", "dddddd", "t" and "tt", so
// none of them may contain one of those specifiers, or the recursion would not end.
constexpr const char16_t* LongDateFormat = u"dddd, d mmmm yyyy";
constexpr const char16_t* ShortTimeFormat = u"hh:nn";
constexpr const char16_t* LongTimeFormat = u"hh:nn:ss";
constexpr const char16_t* TimeAMString = u"AM";
constexpr const char16_t* TimePMString = u"PM";

// Indexed by Month - 1. "mmm" prints the first three letters, so a name needs at least that many.
const char16_t* const MonthNames[] = {u"January",   u"February", u"March",    u"April",
                                      u"May",       u"June",     u"July",     u"August",
                                      u"September", u"October",  u"November", u"December"};
// Sunday comes first to match TDateParts::WeekDay, which is the index.
const char16_t* const DayNames[] = {u"Sunday",   u"Monday", u"Tuesday", u"Wednesday",
                                    u"Thursday", u"Friday", u"Saturday"};

// Gives days since 1970-01-01. Years are counted from March, so a leap day is the last day of its
// year and the month lengths before it never shift. 2000-03-01 gives era 5 and zeros for the rest:
// 5 * 146097 - 719468 = 11017. The caller checks the date first.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  // Division truncates toward zero, so a negative year is lowered by 399 first; this keeps the
  // year within its 400-year era at 0 to 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // With March as month 0, (153 * month + 2) / 5 is the number of days before the month: 0, 31,
  // 61, 92 and so on. Adding -3 to an unsigned month relies on wraparound, which is well defined
  // and gives 0 for March.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The inverse of DaysFromCivil, again with years that start in March.
void CivilFromDays(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days passed so far in the era, so that dividing by 365 does not slip into
  // the next year near a year's end.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Turns the day of the year back into a month counted from March: day 31 gives (155 + 2) / 153 =
  // 1, April, and the next line makes it the 1st.
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February end the March-based year, so they belong to the next civil year.
  y = static_cast<int>(static_cast<int64_t>(yoe) + era * 400 + (m <= 2));
}

bool IsLeap(int64_t y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// The month must be 1 to 12; a 0 would index in front of the table, so callers check the month or
// compute it within that range.
int DaysInMonthOf(int64_t y, int m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : days[(m - 1) % 12];
}

// The parts of a date-time that is a date; anything else is a script error.
struct TDateParts {
  int64_t DayNumber; // days since 1899-12-30
  // 0 to MsPerDay - 1, counted forward from midnight for days before 1899-12-30 as well.
  int64_t TimeMs;    // milliseconds into the day
  int Year, Month, Day, Hour, Minute, Second, Millisecond;
  int WeekDay; // 0 Sunday .. 6 Saturday
};

[[noreturn]] void NotADate(double value) {
  throw EVariantError("'" + common::Utf16ToUtf8(FloatToText(value)) +
                      "' is not a valid date and time");
}

// The bounds are exclusive and lie one day outside the calendar, so times of day on the first and
// last days pass: -693593.75 is still 0001-01-01, at 18:00.
int64_t DayNumberOf(double value) {
  // Written so that NaN fails too.
  if (!(value > static_cast<double>(FirstDay - 1) && value < static_cast<double>(LastDay + 1)))
    NotADate(value);
  // Truncation, not floor, because the fraction does not carry the sign: -2.75 is day -2 at 18:00,
  // where floor would give day -3. It also makes -0.25 and 0.25 the same moment, day 0 at 06:00.
  return static_cast<int64_t>(std::trunc(value));
}

TDateParts DecodeDateTime(double value) {
  TDateParts p{};
  p.DayNumber = DayNumberOf(value);
  // Rounding hides the error of the double. The cap keeps a fraction just below 1 within its day:
  // 0.999999999 rounds to 86400000, which would read as 24:00, and becomes 23:59:59.999 instead.
  p.TimeMs = std::min<int64_t>(
      std::llround(std::fabs(value - static_cast<double>(p.DayNumber)) * MsPerDay), MsPerDay - 1);
  CivilFromDays(p.DayNumber + EpochDays, p.Year, p.Month, p.Day);
  p.Hour = static_cast<int>(p.TimeMs / 3600000);
  p.Minute = static_cast<int>(p.TimeMs / 60000 % 60);
  p.Second = static_cast<int>(p.TimeMs / 1000 % 60);
  p.Millisecond = static_cast<int>(p.TimeMs % 1000);
  // 1970-01-01 was a Thursday, 4. The remainder may be as low as -6 for earlier days, so 4 + 7 =
  // 11 is added to keep the sum positive before the last remainder.
  p.WeekDay = static_cast<int>(((p.DayNumber + EpochDays) % 7 + 11) % 7);
  return p;
}

// A day and a time of day as one date-time: before 1899-12-30 the time is taken from the day.
double Compose(int64_t dayNumber, double timeOfDay) {
  const double day = static_cast<double>(dayNumber);
  // Compose(-1, 0.25) is -1.25, which DecodeDateTime reads back as day -1 at 06:00. Adding would
  // give -0.75, which is day 0 at 18:00.
  return dayNumber < 0 ? day - timeOfDay : day + timeOfDay;
}

// The last millisecond of a day.
constexpr double EndOfDay = static_cast<double>(MsPerDay - 1) / MsPerDay;

// Days and milliseconds on one line, for spans between date-times.
double LinearDays(double value) {
  // Date-times before 1899-12-30 cannot be subtracted as they stand: from -1.25 to 0.25 is one
  // day, yet the doubles differ by 1.5. Here -1.25 becomes -1 + 0.25 = -0.75, and the difference
  // is 1.
  const TDateParts p = DecodeDateTime(value);
  return static_cast<double>(p.DayNumber) + static_cast<double>(p.TimeMs) / MsPerDay;
}

// Pads with zeros but never cuts: 5 at width 2 is "05", while 2024 at width 2 stays "2024".
u16string Pad(int64_t value, int width) {
  u16string t = IntToText(value);
  if (static_cast<int>(t.size()) < width)
    t.insert(0, static_cast<size_t>(width) - t.size(), u'0');
  return t;
}

// The number of letters from `i` on that are the same letter as at `i`, whatever their case.
size_t PatternRun(const u16string& pattern, size_t i) {
  // Setting bit 0x20 turns an ASCII capital into its small letter. The run is at least 1, so a
  // caller that steps by it moves on; `i` must lie inside the pattern.
  const char16_t c = static_cast<char16_t>(pattern[i] | 0x20);
  size_t run = 1;
  while (i + run < pattern.size() && static_cast<char16_t>(pattern[i + run] | 0x20) == c)
    ++run;
  return run;
}

// The length of an "am/pm", "a/p" or "ampm" at `i`, whatever its case; 0 when none starts there.
size_t HalfDayAt(const u16string& pattern, size_t i) {
  // The lengths 5, 4 and 3 are how AppendDateTime tells the forms apart, so a new form needs a
  // length of its own.
  for (std::u16string_view form :
       {std::u16string_view(u"am/pm"), std::u16string_view(u"ampm"), std::u16string_view(u"a/p")}) {
    if (i + form.size() > pattern.size())
      continue;
    bool same = true;
    // The slash already has bit 0x20 set, so folding the case leaves it as it is.
    for (size_t k = 0; k < form.size() && same; ++k)
      same = static_cast<char16_t>(pattern[i + k] | 0x20) == form[k];
    if (same)
      return form.size();
  }
  return 0;
}

// Whether a half-day specifier follows `from` outside quotes: an hour before one is on the 12-hour
// clock.
bool HalfDayFollows(const u16string& pattern, size_t from) {
  // Skips quoted text the same way AppendDateTime does; an unclosed quote takes in the rest of the
  // pattern, so no specifier can follow it.
  for (size_t i = from; i < pattern.size(); ++i) {
    if (pattern[i] == u'\'' || pattern[i] == u'"') {
      const size_t end = pattern.find(pattern[i], i + 1);
      if (end == u16string::npos)
        return false;
      // Stops on the closing quote, and the loop's own step goes past it.
      i = end;
    } else if ((pattern[i] | 0x20) == u'a' && HalfDayAt(pattern, i)) {
      return true;
    }
  }
  return false;
}

// FormatDateTime: yy yyyy m mm mmm mmmm d dd ddd dddd, ddddd (short date) dddddd (long date),
// h hh n nn s ss z zzz, t (short time) tt (long time), c (short date and long time, the time left
// out at midnight), am/pm a/p ampm (the 12-hour clock for the hours before them), quoted text as
// it stands; "m" after an hour means minutes. An empty pattern is "c".
void AppendDateTime(u16string& out, const u16string& pattern, const TDateParts& p) {
  // Set by an hour and cleared by the next run of "m": in "hh:mm mm" the first "mm" is the minutes
  // and the second the month.
  bool afterHour = false;
  for (size_t i = 0; i < pattern.size();) {
    // Tested before each step, so the last step may still pass the limit; FormatDateTimeText tests
    // the finished text once more.
    if (out.size() > MaxTextLength)
      throw EVariantError("Text too long");
    const char16_t c = static_cast<char16_t>(pattern[i] | 0x20);
    if (pattern[i] == u'\'' || pattern[i] == u'"') {
      const size_t end = pattern.find(pattern[i], i + 1);
      // Without a closing quote the rest of the pattern is taken literally. For 'at' the quotes
      // stand at 0 and 3, and the two characters between them are copied.
      out += pattern.substr(i + 1, end == u16string::npos ? u16string::npos : end - i - 1);
      i = end == u16string::npos ? pattern.size() : end + 1;
      continue;
    }
    // Handled before runs are counted, since a half-day specifier mixes letters. A lone "a" has
    // length 0, is copied as it stands and moves the position by one.
    if (c == u'a') {
      const size_t length = HalfDayAt(pattern, i);
      const bool am = p.Hour < 12;
      if (length == 5) // the text's own letters: "AM/PM", "am/pm", "Am/Pm" ...
        out += pattern.substr(am ? i : i + 3, 2);
      else if (length == 4)
        out += am ? TimeAMString : TimePMString;
      else if (length == 3)
        out += pattern[am ? i : i + 2];
      else
        out += pattern[i];
      i += std::max<size_t>(length, 1);
      continue;
    }
    // Not treated as a run, so "cc" prints the date-time twice.
    if (c == u'c') {
      AppendDateTime(out, ShortDateFormat, p);
      if (p.TimeMs != 0) {
        out += u' ';
        AppendDateTime(out, LongTimeFormat, p);
      }
      ++i;
      continue;
    }
    const size_t run = PatternRun(pattern, i);
    switch (c) {
    case u'y':
      // One or two letters give the year within its century, 2024 as "24"; three or more give at
      // least four digits, 987 as "0987".
      out += run <= 2 ? Pad(p.Year % 100, 2) : Pad(p.Year, 4);
      break;
    case u'm':
      // Only "m" and "mm" can be minutes; three or more letters after an hour still name the
      // month, and any of them ends the wait for minutes.
      if (afterHour && run <= 2)
        out += Pad(p.Minute, static_cast<int>(run));
      else if (run >= 4)
        out += MonthNames[p.Month - 1];
      else if (run == 3)
        out += u16string(MonthNames[p.Month - 1]).substr(0, 3);
      else
        out += Pad(p.Month, static_cast<int>(run));
      afterHour = false;
      break;
    case u'd':
      // Longer runs are tested first; six letters or more all mean the long date.
      if (run >= 6)
        AppendDateTime(out, LongDateFormat, p);
      else if (run == 5)
        AppendDateTime(out, ShortDateFormat, p);
      else if (run == 4)
        out += DayNames[p.WeekDay];
      else if (run == 3)
        out += u16string(DayNames[p.WeekDay]).substr(0, 3);
      else
        out += Pad(p.Day, static_cast<int>(run));
      break;
    case u'h': {
      // On the 12-hour clock 0 and 12 both become 12, and 13 becomes (13 + 11) % 12 + 1 = 1. The
      // search starts behind this hour, so an hour that stands after the half-day specifier keeps
      // the 24-hour clock.
      const int hour = HalfDayFollows(pattern, i + run) ? (p.Hour + 11) % 12 + 1 : p.Hour;
      out += Pad(hour, static_cast<int>(std::min<size_t>(run, 2)));
      afterHour = true;
      break;
    }
    case u'n':
      out += Pad(p.Minute, static_cast<int>(std::min<size_t>(run, 2)));
      break;
    case u's':
      out += Pad(p.Second, static_cast<int>(std::min<size_t>(run, 2)));
      break;
    case u'z':
      // Fewer than three letters print the milliseconds without zeros in front: 7 is "7" for "z"
      // and "007" for "zzz".
      out += Pad(p.Millisecond, run >= 3 ? 3 : 1);
      break;
    case u't':
      // The nested call sees only the format it is given, so an "am/pm" in the outer pattern does
      // not change these hours, and the outer wait for minutes is untouched.
      AppendDateTime(out, run >= 2 ? LongTimeFormat : ShortTimeFormat, p);
      break;
    default:
      out.append(run, pattern[i]);
      break;
    }
    i += run;
  }
}

u16string FormatDateTimeText(const u16string& pattern, double value) {
  // Decoding comes first, so a value that is not a date is refused even when the pattern would
  // print nothing of it.
  const TDateParts p = DecodeDateTime(value);
  u16string out;
  AppendDateTime(out, pattern.empty() ? u16string(u"c") : pattern, p);
  if (out.size() > MaxTextLength)
    throw EVariantError("Text too long");
  return out;
}

// Sums whole milliseconds and divides once, so rounding happens a single time: 6 hours are
// 21600000 / 86400000 = 0.25. Callers check the ranges, which keeps the result below 1.
double TimeOfDay(int64_t h, int64_t m, int64_t s, int64_t ms) {
  return static_cast<double>(h * 3600000 + m * 60000 + s * 1000 + ms) / MsPerDay;
}

// The window system's calendar clock, so that a script's time runs in virtual time under test.
double NowValue() {
  using namespace std::chrono;
  const auto now = platform::Windows().GetClock().WallNow();
  const double ms =
      static_cast<double>(duration_cast<milliseconds>(now.time_since_epoch()).count());
  // Subtracting the negative EpochDays moves the origin from 1970 to 1899: a clock at 1970-01-01
  // 00:00 gives 25569.
  return ms / MsPerDay - static_cast<double>(EpochDays);
}

// Reads "2024-12-31" or "31.12.2024", then hours and minutes with optional seconds. Without a date
// the day is 0, and without a time it is midnight.
double ParseDate(const u16string& text, bool wantDate, bool wantTime) {
  const std::string s = common::Utf16ToUtf8(text);
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, se = 0;
  int64_t day = 0;
  double time = 0;
  const char* rest = s.c_str();
  int used = 0;
  if (wantDate) {
    // The second form runs only when the first fails, and it overwrites whatever the first has
    // stored. %n does not count toward the 3; it leaves in `used` where the time begins.
    if (std::sscanf(rest, " %d-%d-%d%n", &y, &mo, &d, &used) < 3 &&
        std::sscanf(rest, " %d.%d.%d%n", &d, &mo, &y, &used) < 3)
      throw EVariantError("'" + s + "' is not a valid date");
    // Refuses days such as 2023-02-29. A two-digit year is taken as it stands, so "1.2.24" is the
    // year 24, unlike in ParseDateByPattern.
    day = static_cast<int64_t>(EncodeDateValue(y, mo, d));
    rest += used;
  }
  if (wantTime) {
    const int n = std::sscanf(rest, " %d:%d:%d", &h, &mi, &se);
    // The count is negative when no text is left and 0 when no number follows; after a date both
    // mean midnight. An hour alone gives 1 and is refused, with a date or without.
    if (n < 2 && !(wantDate && n <= 0))
      throw EVariantError("'" + s + "' is not a valid time");
    if (n >= 2) {
      if (h > 23 || mi > 59 || se > 59 || h < 0 || mi < 0 || se < 0)
        throw EVariantError("'" + s + "' is not a valid time");
      time = TimeOfDay(h, mi, se, 0);
    }
  }
  return Compose(day, time);
}

// ISO 8601 weekdays: 1 Monday .. 7 Sunday.
int IsoWeekDay(const TDateParts& p) {
  // Sunday, 0, becomes 6 + 1 = 7 and Monday, 1, becomes 0 + 1 = 1.
  return (p.WeekDay + 6) % 7 + 1;
}

} // namespace

double EncodeDateValue(int32_t y, int32_t m, int32_t d) {
  // The month is tested before DaysInMonthOf uses it as an index, so the order of these conditions
  // matters. The result is a whole number, which callers can convert back to an integer without
  // loss.
  if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > DaysInMonthOf(y, m))
    throw EVariantError("Invalid argument to date encode");
  return static_cast<double>(DaysFromCivil(y, static_cast<unsigned>(m), static_cast<unsigned>(d)) -
                             EpochDays);
}

// Reads a date-time by a pattern of d, m, y, h, n, s runs; other characters separate.
double ParseDateByPattern(const u16string& text, const u16string& pattern) {
  // Fields the text leaves out keep these values: "2024-05" read by "yyyy-mm" is 2024-05-01. Year
  // 0 is no valid year, so a text that gives none is refused by EncodeDateValue.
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
    // A separator need not match the text; it skips everything up to the next digit, so
    // "yyyy-mm-dd" also reads "2024/05/01".
    if (!target) {
      while (at < text.size() && !(text[at] >= u'0' && text[at] <= u'9'))
        ++at;
      i += run;
      continue;
    }
    // The length of the pattern's run plays no part: "d" and "dd" both read "15", and a field
    // takes up to four digits, so the value cannot overflow. A year of one or two digits counts
    // from 2000.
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
  // Only digits are read, so no part can be negative and upper bounds are enough. EncodeDateValue
  // checks the year, month and day below.
  if (parts[3] > 23 || parts[4] > 59 || parts[5] > 59)
    throw EVariantError("'" + common::Utf16ToUtf8(text) + "' is not a valid date and time");
  return Compose(static_cast<int64_t>(EncodeDateValue(parts[0], parts[1], parts[2])),
                 TimeOfDay(parts[3], parts[4], parts[5], 0));
}

void RegisterDateFunctions(THtScriptParser& g) {
  RegisterLibraryFunction(g, u"CurrentYear(): integer",
                          [] { return DecodeDateTime(NowValue()).Year; });
  // For a clock at or after 1899-12-30 the fraction counts upward, so floor gives that day's
  // midnight.
  RegisterLibraryFunction(g, u"Date(): TDateTime", [] { return Date{std::floor(NowValue())}; });
  RegisterLibraryFunction(g, u"Now(): TDateTime", [] { return Date{NowValue()}; });
  RegisterLibraryFunction(g, u"DateToStr(DateTime: TDateTime): string",
                          [](Date d) { return FormatDateTimeText(ShortDateFormat, d.Days); });
  RegisterLibraryFunction(g, u"TimetoStr(t: TDateTime): string",
                          [](Date d) { return FormatDateTimeText(LongTimeFormat, d.Days); });
  // Scripts count from 1 for Sunday to 7 for Saturday, unlike the ISO weekdays used for weeks
  // below.
  RegisterLibraryFunction(g, u"DayOfWeek(Date: TDateTime): integer",
                          [](Date d) { return DecodeDateTime(d.Days).WeekDay + 1; });
  RegisterLibraryFunction(
      g, u"EncodeDate(Year, Month, Day: integer): TDateTime",
      [](int32_t y, int32_t m, int32_t d) { return Date{EncodeDateValue(y, m, d)}; });
  RegisterLibraryFunction(g, u"EncodeTime(Hour, Min, Sec, s100: integer): TDateTime",
                          [](int32_t h, int32_t m, int32_t s, int32_t ms) {
                            // TimeOfDay does not check its parts. The fourth argument is in
                            // milliseconds, up to 999.
                            if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59 || ms < 0 ||
                                ms > 999)
                              throw EVariantError("Invalid argument to time encode");
                            return Date{TimeOfDay(h, m, s, ms)};
                          });
  RegisterLibraryFunction(g, u"FormatDateTime(Format: string; Value: TDateTime): string",
                          [](u16string f, Date d) { return FormatDateTimeText(f, d.Days); });
  RegisterLibraryFunction(g, u"IncMonth(Date: TDateTime; NumberOfMonths: Integer): TDateTime",
                          [](Date d, int32_t months) {
                            const TDateParts p = DecodeDateTime(d.Days);
                            // Months counted from year 0, in 64 bits so that no month count can
                            // overflow. 2024-01-31 plus 1 is 24289, which splits into year 2024
                            // and month 2, and the day is lowered to 29.
                            const int64_t index = int64_t{p.Year} * 12 + (p.Month - 1) + months;
                            // Below 12 lies year 0 and from 120000 on year 10000. The check also
                            // keeps the index positive, which the division and remainder below
                            // need.
                            if (index < 12 || index >= 12 * 10000)
                              throw EVariantError("Invalid argument to date encode");
                            const int y = static_cast<int>(index / 12),
                                      m = static_cast<int>(index % 12) + 1;
                            const int day = std::min(p.Day, DaysInMonthOf(y, m));
                            return Date{Compose(static_cast<int64_t>(EncodeDateValue(y, m, day)),
                                                static_cast<double>(p.TimeMs) / MsPerDay)};
                          });
}

void RegisterDateParsing(THtScriptParser& g) {
  // The two flags ask for a date and for a time. StrToDate stops reading after the date, so
  // "2024-03-05 10:00" gives that day at midnight.
  RegisterLibraryFunction(g, u"StrToDate(s: string): TDateTime",
                          [](u16string s) { return Date{ParseDate(s, true, false)}; });
  RegisterLibraryFunction(g, u"StrToTime(s: string): TDateTime",
                          [](u16string s) { return Date{ParseDate(s, false, true)}; });
  RegisterLibraryFunction(g, u"StrToDateTime(s: string): TDateTime",
                          [](u16string s) { return Date{ParseDate(s, true, true)}; });
}

void RegisterDateUtils(THtScriptParser& g) {
  // Makes a reader for one int field of the decoded parts, so every such function refuses values
  // that are not dates in the same way.
  auto part = [](int TDateParts::*field) {
    return [field](Date d) { return DecodeDateTime(d.Days).*field; };
  };
  RegisterLibraryFunction(g, u"YearOf(AValue: TDateTime): Word", part(&TDateParts::Year));
  RegisterLibraryFunction(g, u"MonthOf(AValue: TDateTime): Word", part(&TDateParts::Month));
  RegisterLibraryFunction(g, u"DayOf(AValue: TDateTime): Word", part(&TDateParts::Day));
  RegisterLibraryFunction(g, u"HourOf(AValue: TDateTime): Word", part(&TDateParts::Hour));
  RegisterLibraryFunction(g, u"MinuteOf(AValue: TDateTime): Word", part(&TDateParts::Minute));
  RegisterLibraryFunction(g, u"SecondOf(AValue: TDateTime): Word", part(&TDateParts::Second));
  RegisterLibraryFunction(g, u"MillisecondOf(AValue: TDateTime): Word",
                          part(&TDateParts::Millisecond));
  RegisterLibraryFunction(g, u"StartOfTheYear(const AValue: TDateTime): TDateTime", [](Date d) {
    return Date{EncodeDateValue(DecodeDateTime(d.Days).Year, 1, 1)};
  });
  RegisterLibraryFunction(g, u"EndOfTheYear(const AValue: TDateTime): TDateTime", [](Date d) {
    // Compose, not a plain sum, because for the years before 1899 this day is negative and its
    // time has to be subtracted.
    return Date{Compose(static_cast<int64_t>(EncodeDateValue(DecodeDateTime(d.Days).Year, 12, 31)),
                        EndOfDay)};
  });
  RegisterLibraryFunction(g, u"StartOfTheMonth(const AValue: TDateTime): TDateTime", [](Date d) {
    const TDateParts p = DecodeDateTime(d.Days);
    return Date{EncodeDateValue(p.Year, p.Month, 1)};
  });
  RegisterLibraryFunction(g, u"EndOfTheMonth(const AValue: TDateTime): TDateTime", [](Date d) {
    const TDateParts p = DecodeDateTime(d.Days);
    return Date{Compose(
        static_cast<int64_t>(EncodeDateValue(p.Year, p.Month, DaysInMonthOf(p.Year, p.Month))),
        EndOfDay)};
  });
  // Weeks as ISO 8601 counts them: Monday first, week 1 holds the year's first Thursday.
  RegisterLibraryFunction(g, u"WeekOf(AValue: TDateTime): Word", [](Date d) {
    const TDateParts p = DecodeDateTime(d.Days);
    // The Thursday of the same week decides which year the week belongs to. 2021-01-01 is a
    // Friday, so its Thursday is 2020-12-31; that is 365 days after 2020-01-01, and 365 / 7 + 1
    // gives week 53 of 2020.
    const int64_t thursday = p.DayNumber - IsoWeekDay(p) + 4;
    const int year = DecodeDateTime(static_cast<double>(thursday)).Year;
    return static_cast<int32_t>((thursday - static_cast<int64_t>(EncodeDateValue(year, 1, 1))) /
                                7) +
           1;
  });
  // The week's first and last days may lie outside the calendar at its two ends.
  RegisterLibraryFunction(g, u"StartOfTheWeek(const AValue: TDateTime): TDateTime", [](Date d) {
    const TDateParts p = DecodeDateTime(d.Days);
    // For a Wednesday, 3, this goes back two days to Monday, at midnight.
    return Date{static_cast<double>(p.DayNumber - IsoWeekDay(p) + 1)};
  });
  RegisterLibraryFunction(g, u"EndOfTheWeek(const AValue: TDateTime): TDateTime", [](Date d) {
    const TDateParts p = DecodeDateTime(d.Days);
    // 9999-12-31 is a Friday, so its week ends on day 2958467, past LastDay; the value is
    // returned, but the routines that decode dates refuse it.
    return Date{Compose(p.DayNumber - IsoWeekDay(p) + 7, EndOfDay)};
  });
  RegisterLibraryFunction(g, u"DaysInYear(AValue: TDateTime): Word",
                          [](Date d) { return IsLeap(DecodeDateTime(d.Days).Year) ? 366 : 365; });
  RegisterLibraryFunction(g, u"DaysInAYear(AYear: Word): Word",
                          [](int32_t y) { return IsLeap(y) ? 366 : 365; });
  RegisterLibraryFunction(g, u"DaysInMonth(AValue: TDateTime): Word", [](Date d) {
    const TDateParts p = DecodeDateTime(d.Days);
    return DaysInMonthOf(p.Year, p.Month);
  });
  RegisterLibraryFunction(g, u"DaysInAMonth(AYear, AMonth: Word): Word", [](int32_t y, int32_t m) {
    // DaysInMonthOf needs a month from 1 to 12. The year is not limited here, as it only decides
    // about February.
    if (m < 1 || m > 12)
      throw EVariantError("Invalid argument to date encode");
    return DaysInMonthOf(y, m);
  });
  // Whole months of 30.4375 days between the two.
  RegisterLibraryFunction(
      g, u"MonthsBetween(const ANow, AThen: TDateTime): Integer", [](Date a, Date b) {
        // The order of the two does not matter, and the fraction is cut off: 31 days are 1.02 and
        // count as one month, 29 days are 0.95 and count as none.
        return static_cast<int32_t>(std::fabs(LinearDays(a.Days) - LinearDays(b.Days)) / 30.4375);
      });
}

} // namespace qev::client
