// Text formatting and TDateTime arithmetic for the script library.
#include "extension/script/sysformat.h"

#include "extension/script/errors.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace qev::ext::script {

namespace {

// Days from 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  // Counts years from March, so that the leap day is the last day of its year and the month
  // lengths before it are the same in every year. January and February go to the year before.
  y -= m <= 2;
  // The 399 makes the division round down for negative years: -1 falls in era -1, while plain
  // division would give era 0 and a negative yoe.
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  // Day of the March year, from 0. Months count from 0 for March to 11 for February, and (153 *
  // month + 2) / 5 adds up the lengths before one: 30 December gives 275 + 29 = 304.
  int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 400 years have 146097 days, and 719468 is the distance from 1 March of year 0 to 1 January
  // 1970.
  return era * 146097 + doe - 719468;
}

// The inverse of DaysFromCivil, with the same March years and 400-year eras; each step works on
// what the one before it left over.
void CivilFromDays(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  // Takes the leap days out before dividing by 365. The last term keeps the final day of an era,
  // 146096, in year 399; without it the division would give 400.
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t yy = yoe + era * 400;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yy + (m <= 2));
}

// This is -25569, so that the date value 0 is 30 December 1899 and 1 January 1970 has the value
// 25569.
const int64_t Epoch = DaysFromCivil(1899, 12, 30);

std::string Pad(int64_t v, int width) {
  std::string s = std::to_string(v);
  while (static_cast<int>(s.size()) < width)
    s.insert(s.begin(), '0');
  return s;
}

// Puts a comma where the number of digits still to come is a multiple of three: "1234567" becomes
// "1,234,567". A sign must be added afterwards, as it would be counted as a digit.
std::string Grouped(std::string digits) {
  std::string out;
  int n = static_cast<int>(digits.size());
  for (int i = 0; i < n; ++i) {
    if (i > 0 && (n - i) % 3 == 0)
      out += ',';
    out += digits[static_cast<size_t>(i)];
  }
  return out;
}

// The largest double has 309 digits before the point, so with at most 30 decimals the text fits
// the buffer. std::to_chars does not depend on the locale, so the point stays ".".
std::string Fixed(double v, int precision) {
  char buf[400];
  if (precision > 30)
    precision = 30;
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, precision);
  return ec == std::errc() ? std::string(buf, end) : FormatDouble(v);
}

} // namespace

double EncodeDateValue(int64_t year, int64_t month, int64_t day) {
  static const int Days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // The month is checked before it indexes Days, so the order of these conditions matters.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > Days[month - 1] + (month == 2 && leap))
    throw ScriptError("Invalid argument to date encode");
  // Counted from Epoch: 1 January 1900 gives 2.
  return static_cast<double>(DaysFromCivil(year, month, day) - Epoch);
}

void DecodeDateValue(double dateTime, int& year, int& month, int& day) {
  // Written as a negation so that NaN is caught as well. The limits keep the cast below defined,
  // and a value outside them decodes as 0, 0, 0, which is no real date.
  if (!(dateTime > -1e7 && dateTime < 1e7)) {
    year = month = day = 0;
    return;
  }
  // Rounds down, so that a time before the epoch belongs to the day it falls in: -0.25 is on 29
  // December 1899, where a bare cast would give the 30th.
  CivilFromDays(static_cast<int64_t>(std::floor(dateTime)) + Epoch, year, month, day);
}

std::string FormatDateTimePattern(std::string_view f, double dateTime) {
  int y = 0, mo = 0, d = 0;
  DecodeDateValue(dateTime, y, mo, d);
  double frac = dateTime - std::floor(dateTime);
  // An infinite or NaN dateTime has no usable fraction and gets the time 0 here, as llround has no
  // defined result for it.
  int64_t ms = std::isfinite(frac) ? std::llround(frac * 86400000.0) % 86400000 : 0;
  int64_t h = ms / 3600000, mi = ms / 60000 % 60, s = ms / 1000 % 60, z = ms % 1000;
  std::string out;
  // "m" right after an hour (separators between them allowed) means minutes, else the month.
  bool afterHour = false;
  for (size_t i = 0; i < f.size();) {
    // Quoted text is copied without its quotes, and without an end quote it runs to the end of the
    // pattern. It leaves afterHour as it was, so the m in hh'h'mm still means minutes.
    if (f[i] == '"' || f[i] == '\'') {
      size_t close = f.find(f[i], i + 1);
      if (close == std::string_view::npos)
        close = f.size();
      out += f.substr(i + 1, close - i - 1);
      i = close + 1;
      continue;
    }
    char c = static_cast<char>(std::tolower(static_cast<unsigned char>(f[i])));
    // A token is a run of one letter in either case; its length picks the width.
    size_t run = 1;
    while (i + run < f.size() && std::tolower(static_cast<unsigned char>(f[i + run])) == c)
      ++run;
    int width = run >= 2 ? 2 : 1;
    bool hour = false;
    switch (c) {
    case 'y':
      out += run <= 2 ? Pad(y % 100, 2) : Pad(y, 4);
      break;
    case 'm':
      out += Pad(afterHour ? mi : mo, width);
      break;
    case 'd':
      out += Pad(d, width);
      break;
    case 'h':
      out += Pad(h, width);
      hour = true;
      break;
    case 'n':
      out += Pad(mi, width);
      break;
    case 's':
      out += Pad(s, width);
      break;
    case 'z':
      out += run >= 3 ? Pad(z, 3) : std::to_string(z);
      break;
    default:
      out += f.substr(i, run);
      // Colons and spaces keep the state alive, other characters end it: "hh:mm" shows minutes,
      // "hh-mm" the month.
      hour = afterHour && (c == ':' || c == ' ');
      break;
    }
    afterHour = hour;
    i += run;
  }
  return out;
}

// Collects the runs of digits, then reads them by position: three for a date, if wanted, then two
// to four for a time. Returns false for bad input and sets out only on success.
bool ParseDateTime(std::string_view text, bool wantDate, bool wantTime, double& out) {
  while (!text.empty() && text.front() == ' ')
    text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ')
    text.remove_suffix(1);
  std::vector<int64_t> nums;
  std::vector<char> seps;
  for (size_t i = 0; i < text.size();) {
    if (std::isdigit(static_cast<unsigned char>(text[i]))) {
      int64_t v = 0;
      size_t start = i;
      // Nine digits at most go into one number, so that v cannot overflow.
      while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && i - start < 9)
        v = v * 10 + (text[i++] - '0');
      nums.push_back(v);
    } else {
      seps.push_back(text[i++]);
    }
  }
  double date = 0, time = 0;
  size_t at = 0;
  // EncodeDateValue throws for a date such as 30 February; here that is just a failed parse, which
  // callers may only be testing for.
  try {
    // A first number above 31 cannot be a day, so it is the year. Otherwise the year comes last,
    // and below 100 it counts from 2000: "5.3.24" is 5 March 2024.
    if (wantDate) {
      if (nums.size() < 3)
        return false;
      // yyyy-mm-dd, or dd.mm.yyyy / dd/mm/yyyy when the year comes last.
      if (nums[0] > 31)
        date = EncodeDateValue(nums[0], nums[1], nums[2]);
      else
        date = EncodeDateValue(nums[2] < 100 ? nums[2] + 2000 : nums[2], nums[1], nums[0]);
      at = 3;
    }
  } catch (ScriptError&) {
    return false;
  }
  size_t rest = nums.size() - at;
  // A date alone takes no time; a time alone needs one; a date and time may leave it out.
  if ((rest > 0 && !wantTime) || (rest == 0 && !wantDate))
    return false;
  if (rest > 0) {
    if (rest < 2 || rest > 4)
      return false;
    int64_t h = nums[at], m = nums[at + 1], sec = rest > 2 ? nums[at + 2] : 0;
    int64_t ms = rest > 3 ? nums[at + 3] : 0;
    if (h > 23 || m > 59 || sec > 59 || ms > 999)
      return false;
    // As a fraction of a day in milliseconds: 18:00 gives 64800000 / 86400000 = 0.75.
    time = ((h * 3600 + m * 60 + sec) * 1000 + ms) / 86400000.0;
  }
  if (nums.empty())
    return false;
  out = date + time;
  return true;
}

std::string FormatText(std::string_view f, const std::vector<Value>& args) {
  std::string out;
  size_t next = 0;
  // Hands out the arguments from left to right; widths and precisions given as "*" take theirs
  // from the same row, before the value.
  auto arg = [&]() -> const Value& {
    if (next >= args.size())
      throw ScriptError("Format \"" + std::string(f.substr(0, 64)) + "\" has too few arguments");
    return args[next++];
  };
  for (size_t i = 0; i < f.size(); ++i) {
    if (f[i] != '%') {
      out += f[i];
      continue;
    }
    if (++i >= f.size())
      throw ScriptError("Invalid format \"" + std::string(f.substr(0, 64)) + "\"");
    if (f[i] == '%') {
      out += '%';
      continue;
    }
    bool left = false;
    if (f[i] == '-') {
      left = true;
      ++i;
    }
    int width = 0, precision = -1;
    // Reads a width or precision. With "*" it comes from the arguments: "%*d" with 5 and 42 gives
    // 42 after three spaces. Written digits stop once the number reaches 1000, and a digit left
    // over is then refused as an unknown conversion.
    auto number = [&](int& target) {
      if (i < f.size() && f[i] == '*') {
        target = static_cast<int>(arg().ToInt());
        ++i;
        return;
      }
      while (i < f.size() && std::isdigit(static_cast<unsigned char>(f[i])) && target < 1000)
        target = target * 10 + (f[i++] - '0');
    };
    number(width);
    if (i < f.size() && f[i] == '.') {
      ++i;
      // A point without digits means precision 0, while -1 stands for none given.
      precision = 0;
      number(precision);
    }
    if (i >= f.size())
      throw ScriptError("Invalid format \"" + std::string(f.substr(0, 64)) + "\"");
    std::string piece;
    switch (f[i] | 32) {
    case 'd':
    case 'u': {
      int64_t v = arg().ToInt();
      piece = std::to_string(v < 0 ? -v : v);
      if (precision > 0)
        while (static_cast<int>(piece.size()) < precision)
          piece.insert(piece.begin(), '0');
      // The sign goes in after the zeros, so "%.3d" of -7 gives "-007".
      if (v < 0)
        piece.insert(piece.begin(), '-');
      break;
    }
    case 'x': {
      char buf[32];
      auto [end, ec] =
          std::to_chars(buf, buf + sizeof buf, static_cast<uint64_t>(arg().ToInt()), 16);
      piece.assign(buf, end);
      for (char& ch : piece)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      while (precision > 0 && static_cast<int>(piece.size()) < precision)
        piece.insert(piece.begin(), '0');
      break;
    }
    case 's':
      piece = arg().ToString();
      if (precision >= 0 && static_cast<size_t>(precision) < piece.size())
        piece.resize(static_cast<size_t>(precision));
      break;
    case 'f':
    case 'm':
      piece = Fixed(arg().ToDouble(), precision < 0 ? 2 : precision);
      break;
    case 'n': {
      double v = arg().ToDouble();
      // Formats the absolute value, so that Grouped sees digits alone; the sign is put back in
      // front: -1234.5 gives "-1,234.50".
      std::string fixed = Fixed(std::fabs(v), precision < 0 ? 2 : precision);
      size_t dot = fixed.find('.');
      piece = (v < 0 ? "-" : "") + Grouped(fixed.substr(0, dot)) +
              (dot == std::string::npos ? "" : fixed.substr(dot));
      break;
    }
    case 'e': {
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.*E",
                    precision < 0    ? 15
                    : precision > 30 ? 30
                                     : precision,
                    arg().ToDouble());
      piece = buf;
      break;
    }
    case 'g':
      piece = FormatDouble(arg().ToDouble());
      break;
    default:
      throw ScriptError("Invalid format \"" + std::string(f.substr(0, 64)) + "\"");
    }
    // Width is a minimum: a longer piece is not cut.
    if (static_cast<int>(piece.size()) < width)
      piece = left ? piece + std::string(width - piece.size(), ' ')
                   : std::string(width - piece.size(), ' ') + piece;
    out += piece;
  }
  return out;
}

std::string FormatFloatPattern(std::string_view pattern, double value) {
  if (pattern.empty())
    return FormatDouble(value);
  size_t dot = pattern.find('.');
  std::string_view intPart = pattern.substr(0, dot);
  std::string_view fracPart = dot == std::string_view::npos ? "" : pattern.substr(dot + 1);
  int minInt = 0, maxFrac = 0, minFrac = 0;
  bool group = intPart.find(',') != std::string_view::npos;
  for (char c : intPart)
    minInt += c == '0';
  for (char c : fracPart) {
    if (c == '0') {
      ++maxFrac;
      // The last "0" sets how many decimals must show, so a "#" before it counts as required too;
      // those after it are optional.
      minFrac = maxFrac;
    } else if (c == '#') {
      ++maxFrac;
    }
  }
  std::string prefix, suffix;
  size_t firstDigit = pattern.find_first_of("0#.,");
  size_t lastDigit = pattern.find_last_of("0#.,");
  if (firstDigit != std::string_view::npos) {
    prefix = std::string(pattern.substr(0, firstDigit));
    suffix = std::string(pattern.substr(lastDigit + 1));
  }
  std::string fixed = Fixed(std::fabs(value), maxFrac);
  size_t p = fixed.find('.');
  std::string digits = fixed.substr(0, p);
  std::string frac = p == std::string::npos ? "" : fixed.substr(p + 1);
  // Drops zeros only from the optional places: "0.0##" shows 1.5 as "1.5" and 2 as "2.0".
  while (static_cast<int>(frac.size()) > minFrac && !frac.empty() && frac.back() == '0')
    frac.pop_back();
  if (digits == "0" && minInt == 0)
    digits.clear();
  while (static_cast<int>(digits.size()) < minInt)
    digits.insert(digits.begin(), '0');
  // Grouping follows the padding, so that added zeros get commas too: 7 with "0,000" gives
  // "0,007".
  if (group)
    digits = Grouped(digits);
  std::string out = digits + (frac.empty() ? "" : "." + frac);
  // A value that shows as zero gets no minus: -0.001 with "0.00" gives "0.00".
  bool zero = out.find_first_not_of("0.,") == std::string::npos;
  if (out.empty())
    out = "0";
  return (value < 0 && !zero ? "-" : "") + prefix + out + suffix;
}

} // namespace qev::ext::script
