// Format as the platform has it: "%" [index ":"] ["-"] [width] ["." precision] type, where index,
// width and precision may be "*" (the next argument), and the types d u x e f g n m s. Widths and
// precisions of texts count UTF-16 characters; nothing of C's printf beyond these is taken.
// FormatFloat's picture patterns share its rounding.
#include "client/scripter/htscriptparse.library.h"
#include "client/scripter/htscriptparse.values.h"
#include "common/utf.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace qev::client {

namespace {

[[noreturn]] void Invalid(const std::u16string& format) {
  throw EVariantError("Format '" + common::Utf16ToUtf8(format) +
                      "' invalid or incompatible with argument");
}

[[noreturn]] void Missing(const std::u16string& format) {
  throw EVariantError("No argument for format '" + common::Utf16ToUtf8(format) + "'");
}

// A width or precision the script gives: beyond any text it is refused before anything is
// padded to it.
int64_t Bounded(int64_t n) {
  if (n > static_cast<int64_t>(MaxTextLength))
    throw EVariantError("Text too long");
  return n;
}

// A whole number as an argument is passed: within 32 bits as a 32-bit integer (so "%x" and "%u"
// of a negative one give its 32-bit form), else as the 64-bit integer it is.
struct TWhole {
  int64_t Value;
  bool Narrow;
};

TWhole WholeOf(const Variant& v) {
  const int64_t value = v.AsInt64();
  return {value, value >= INT32_MIN && value <= INT32_MAX};
}

std::u16string Ascii(std::string_view text) {
  return std::u16string(text.begin(), text.end());
}

std::u16string Digits(uint64_t value, unsigned base) {
  static constexpr char16_t digits[] = u"0123456789ABCDEF";
  std::u16string out;
  do {
    out.insert(out.begin(), digits[value % base]);
    value /= base;
  } while (value);
  return out;
}

// The digits of a whole number with at least `precision` of them.
std::u16string Whole(char16_t type, const TWhole& w, int64_t precision) {
  const bool negative = type == u'd' && w.Value < 0;
  uint64_t magnitude;
  if (type == u'd')
    magnitude = negative ? 0 - static_cast<uint64_t>(w.Value) : static_cast<uint64_t>(w.Value);
  else
    magnitude = w.Narrow ? static_cast<uint32_t>(w.Value) : static_cast<uint64_t>(w.Value);
  std::u16string digits = Digits(magnitude, type == u'x' ? 16 : 10);
  if (precision > static_cast<int64_t>(digits.size()))
    digits.insert(0, static_cast<size_t>(precision) - digits.size(), u'0');
  return negative ? u"-" + digits : digits;
}

// The platform's texts of values that are no finite number.
bool NotFinite(double value, std::u16string& out) {
  if (std::isnan(value))
    out = u"NAN";
  else if (std::isinf(value))
    out = value < 0 ? u"-INF" : u"INF";
  else
    return false;
  return true;
}

std::string Chars(double value, std::chars_format form, int precision) {
  std::string text(static_cast<size_t>(precision) + 400, '\0');
  const auto [end, error] =
      std::to_chars(text.data(), text.data() + text.size(), value, form, precision);
  text.resize(error == std::errc() ? static_cast<size_t>(end - text.data()) : 0);
  return text;
}

// The platform rounds a value exactly halfway between two texts away from zero, where the
// standard conversions round it to the even one. Digits that far past the last kept one tell a
// true tie from a double near one.
constexpr int TieDigits = 30;

// Whether the digits after the kept ones are a 5 and zeros only.
bool IsTie(std::string_view rest) {
  return !rest.empty() && rest[0] == '5' && rest.find_first_not_of('0', 1) == std::string::npos;
}

// Adds one unit in the last digit of a decimal text, carrying; false when the carry runs out of
// digits (the text then starts with a new "1").
bool Increment(std::string& text) {
  for (size_t i = text.size(); i-- > 0;) {
    if (text[i] == '.')
      continue;
    if (text[i] == '-') {
      text.insert(i + 1, "1");
      return false;
    }
    if (text[i] == '9') {
      text[i] = '0';
      continue;
    }
    ++text[i];
    return true;
  }
  text.insert(0, "1");
  return false;
}

// A value with `precision` decimals.
std::string FixedText(double value, int precision) {
  const std::string wide = Chars(value, std::chars_format::fixed, precision + TieDigits);
  const size_t point = wide.find('.');
  if (point == std::string::npos || !IsTie(std::string_view(wide).substr(point + 1 + precision)))
    return Chars(value, std::chars_format::fixed, precision);
  std::string kept = wide.substr(0, precision > 0 ? point + 1 + precision : point);
  Increment(kept);
  return kept;
}

// "d.ddd" and the decimal exponent of a value to `digits` significant digits.
struct TScientific {
  std::string Mantissa; // the digits without the point, the first one not 0 (unless all are)
  int Exponent;
  bool Negative;
};

// The parts of a text in the standard scientific form ("-1.25e+03").
TScientific ScientificParts(const std::string& text) {
  TScientific s{{}, 0, false};
  size_t i = 0;
  if (i < text.size() && text[i] == '-') {
    s.Negative = true;
    ++i;
  }
  for (; i < text.size() && text[i] != 'e'; ++i)
    if (text[i] != '.')
      s.Mantissa += text[i];
  if (i + 1 < text.size())
    std::from_chars(text.data() + i + (text[i + 1] == '+' ? 2 : 1), text.data() + text.size(),
                    s.Exponent);
  return s;
}

TScientific Scientific(double value, int digits) {
  TScientific s =
      ScientificParts(Chars(value, std::chars_format::scientific, digits - 1 + TieDigits));
  const size_t kept = static_cast<size_t>(digits);
  if (!IsTie(std::string_view(s.Mantissa).substr(std::min(kept, s.Mantissa.size()))))
    return ScientificParts(Chars(value, std::chars_format::scientific, digits - 1));
  s.Mantissa.resize(kept);
  if (!Increment(s.Mantissa)) {
    s.Mantissa.resize(kept); // "10...0": one digit more before the point
    ++s.Exponent;
  }
  return s;
}

std::u16string Exponent(int exponent, int minDigits, bool plus) {
  std::u16string digits = Ascii(std::to_string(exponent < 0 ? -exponent : exponent));
  if (static_cast<int>(digits.size()) < minDigits)
    digits.insert(0, static_cast<size_t>(minDigits) - digits.size(), u'0');
  return u"E" + std::u16string(exponent < 0 ? u"-" : plus ? u"+" : u"") + digits;
}

// "e": "-d.ddd...E+ddd" with `precision` digits in all and three exponent digits at least.
std::u16string ExponentForm(double value, int64_t precision) {
  const int digits = static_cast<int>(std::clamp<int64_t>(precision, 1, 1000));
  const TScientific s = Scientific(value, digits);
  std::u16string out = s.Negative ? u"-" : u"";
  out += static_cast<char16_t>(s.Mantissa[0]);
  if (s.Mantissa.size() > 1)
    out += u"." + Ascii(std::string_view(s.Mantissa).substr(1));
  return out + Exponent(s.Exponent, 3, true);
}

// "f" and "n": `precision` decimals; "n" puts a thousands separator between groups of three.
std::u16string FixedForm(double value, int64_t precision, bool separators) {
  std::u16string out = Ascii(FixedText(value, static_cast<int>(precision)));
  if (!separators)
    return out;
  size_t start = out[0] == u'-' ? 1 : 0;
  size_t point = out.find(u'.');
  if (point == std::u16string::npos)
    point = out.size();
  for (size_t at = point; at > start + 3; at -= 3)
    out.insert(at - 3, 1, u',');
  return out;
}

// "g": the shortest text of at most `precision` significant digits, in fixed form while the digits
// before the point are no more than the precision and the value is at least 0.00001, else in
// scientific form with the exponent as FloatToStr writes it ("1E20", "1E-20").
std::u16string GeneralForm(double value, int64_t precision) {
  const int digits = static_cast<int>(std::clamp<int64_t>(precision == 0 ? 15 : precision, 1, 18));
  if (value == 0)
    return u"0";
  TScientific s = Scientific(value, digits);
  while (s.Mantissa.size() > 1 && s.Mantissa.back() == '0')
    s.Mantissa.pop_back();
  std::u16string out = s.Negative ? u"-" : u"";
  const int length = static_cast<int>(s.Mantissa.size());
  if (s.Exponent < digits && std::fabs(value) >= 0.00001) {
    if (s.Exponent < 0) {
      out += u"0." + std::u16string(static_cast<size_t>(-s.Exponent - 1), u'0') + Ascii(s.Mantissa);
    } else if (s.Exponent + 1 >= length) {
      out += Ascii(s.Mantissa) + std::u16string(static_cast<size_t>(s.Exponent + 1 - length), u'0');
    } else {
      out += Ascii(std::string_view(s.Mantissa).substr(0, s.Exponent + 1)) + u"." +
             Ascii(std::string_view(s.Mantissa).substr(s.Exponent + 1));
    }
    return out;
  }
  out += static_cast<char16_t>(s.Mantissa[0]);
  if (length > 1)
    out += u"." + Ascii(std::string_view(s.Mantissa).substr(1));
  return out + Exponent(s.Exponent, 1, false);
}

// A value that rounds to zero is written without a sign, from whichever side it came.
std::u16string WithoutSignOfZero(std::u16string text) {
  if (!text.empty() && text[0] == u'-' &&
      std::u16string_view(text).substr(0, text.find(u'E')).find_first_of(u"123456789") ==
          std::u16string_view::npos)
    text.erase(0, 1);
  return text;
}

// At most `precision` characters of a text, never half of a surrogate pair.
std::u16string Cut(std::u16string text, int64_t precision) {
  if (precision < 0 || static_cast<uint64_t>(precision) >= text.size())
    return text;
  size_t keep = static_cast<size_t>(precision);
  if (keep > 0 && text[keep - 1] >= 0xD800 && text[keep - 1] <= 0xDBFF)
    --keep;
  text.resize(keep);
  return text;
}

} // namespace

std::u16string FormatValues(const std::u16string& format, const VarArray& values) {
  std::u16string out;
  size_t next = 0; // the argument a conversion without an index takes
  auto argument = [&]() -> const Variant& {
    if (next >= values.Items.size())
      Missing(format);
    return values.Items[next++];
  };
  // A number in the specifier, or "*" for the next argument, which must be an integer and may be
  // negative; none when neither stands there.
  auto number = [&](size_t& j) -> std::optional<int64_t> {
    if (j < format.size() && format[j] == u'*') {
      ++j;
      const Variant& v = argument();
      if (v.Type() != varInteger && v.Type() != varInt64)
        Invalid(format);
      const int64_t n = v.AsInt64();
      return n < 0 ? -Bounded(n == INT64_MIN ? INT64_MAX : -n) : Bounded(n);
    }
    if (j >= format.size() || format[j] < u'0' || format[j] > u'9')
      return std::nullopt;
    int64_t n = 0;
    for (; j < format.size() && format[j] >= u'0' && format[j] <= u'9'; ++j)
      n = Bounded(n * 10 + (format[j] - u'0'));
    return n;
  };
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != u'%') {
      out += format[i];
      continue;
    }
    size_t j = i + 1;
    if (j < format.size() && format[j] == u'%') {
      out += u'%';
      i = j;
      continue;
    }
    // An index, or else the width.
    std::optional<int64_t> width = number(j);
    if (width && *width >= 0 && j < format.size() && format[j] == u':') {
      next = static_cast<size_t>(*width);
      width.reset();
      ++j;
    }
    bool left = false;
    if (!width && j < format.size() && format[j] == u'-') {
      left = true;
      ++j;
    }
    if (!width)
      width = number(j);
    // A negative width from the arguments justifies to the left, as "-" does.
    if (width && *width < 0) {
      left = true;
      width = -*width;
    }
    int64_t precision = -1;
    if (j < format.size() && format[j] == u'.') {
      ++j;
      // A negative precision from the arguments counts as none given.
      const std::optional<int64_t> given = number(j);
      precision = !given ? 0 : *given < 0 ? -1 : *given;
    }
    if (j >= format.size())
      Invalid(format);
    const char16_t type = format[j] >= u'A' && format[j] <= u'Z' ? format[j] + 32 : format[j];
    std::u16string text;
    switch (type) {
    case u'd':
    case u'u':
    case u'x':
      text = Whole(type, WholeOf(argument()), precision);
      break;
    case u'e':
    case u'f':
    case u'g':
    case u'n':
    case u'm': {
      const double value = argument().AsDouble();
      if (NotFinite(value, text))
        break;
      if (type == u'e')
        text = ExponentForm(value, precision < 0 ? 15 : precision);
      else if (type == u'g')
        text = GeneralForm(value, precision < 0 ? 15 : precision);
      else
        text = FixedForm(value, precision < 0 ? 2 : precision, type == u'n');
      text = WithoutSignOfZero(std::move(text));
      break;
    }
    case u's':
      text = Cut(argument().ToText(), precision);
      break;
    default:
      Invalid(format);
    }
    if (width && *width > static_cast<int64_t>(text.size())) {
      const std::u16string pad(static_cast<size_t>(*width) - text.size(), u' ');
      text = left ? text + pad : pad + text;
    }
    if (out.size() + text.size() > MaxTextLength)
      throw EVariantError("Text too long");
    out += text;
    i = j;
  }
  return out;
}

} // namespace qev::client

namespace qev::client {

namespace {

// One section of a FormatFloat pattern, read once before the digits are placed.
struct TPicture {
  std::u16string_view Text;
  int WholePlaces = 0;                         // "0" and "#" before the point
  int LeastWhole = 0;                          // from the leftmost "0" before the point on
  int Decimals = 0;                            // "0" and "#" after the point
  int LeastDecimals = 0;                       // up to the rightmost "0" after the point
  bool Thousands = false;                      // a "," anywhere
  size_t Exponent = std::u16string_view::npos; // where "E+", "E-", "e+" or "e-" starts
  int ExponentDigits = 0;
};

bool IsPlace(char16_t c) {
  return c == u'0' || c == u'#';
}

// Calls `visit(i)` for each character of the picture outside quotes; quoted text is skipped.
template <class Visit> void EachUnquoted(std::u16string_view text, Visit visit) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'"' || text[i] == u'\'') {
      const size_t end = text.find(text[i], i + 1);
      i = end == std::u16string_view::npos ? text.size() : end;
      continue;
    }
    if (!visit(i))
      return;
  }
}

// An exponent is "E" or "e", a sign and at least one "0"; up to four zeros give its least digits.
bool ExponentAt(std::u16string_view text, size_t i, int& digits) {
  if ((text[i] != u'E' && text[i] != u'e') || i + 2 >= text.size() ||
      (text[i + 1] != u'+' && text[i + 1] != u'-') || text[i + 2] != u'0')
    return false;
  digits = 0;
  for (size_t k = i + 2; k < text.size() && text[k] == u'0'; ++k)
    ++digits;
  return true;
}

TPicture ReadPicture(std::u16string_view text) {
  TPicture p;
  p.Text = text;
  bool afterPoint = false;
  bool zeroSeen = false;
  EachUnquoted(text, [&](size_t i) {
    const char16_t c = text[i];
    if (ExponentAt(text, i, p.ExponentDigits)) {
      p.Exponent = i;
      return false;
    }
    if (c == u',') {
      p.Thousands = true;
    } else if (c == u'.') {
      afterPoint = true;
    } else if (IsPlace(c) && !afterPoint) {
      ++p.WholePlaces;
      zeroSeen = zeroSeen || c == u'0';
      p.LeastWhole += zeroSeen ? 1 : 0;
    } else if (IsPlace(c)) {
      ++p.Decimals;
      if (c == u'0')
        p.LeastDecimals = p.Decimals;
    }
    return true;
  });
  return p;
}

// The digits of |value| before and after the point.
struct TPlacedDigits {
  std::string Whole;    // no leading zeros; empty for a value below 1
  std::string Fraction; // as many digits as the picture has places after the point
  int Exponent = 0;
};

// Digits beyond the seventeenth significant one are no part of a double's value and are written as
// zeros; below that the value is rounded once, halves away from zero.
constexpr int SignificantDigits = 17;

TPlacedDigits FixedDigits(double magnitude, int decimals) {
  TPlacedDigits d;
  std::string text;
  const TScientific s = Scientific(magnitude, SignificantDigits);
  if (magnitude == 0 || s.Exponent + 1 + decimals <= SignificantDigits) {
    text = FixedText(magnitude, decimals);
  } else {
    // The significant digits, placed around the point and padded with zeros.
    const int point = s.Exponent + 1; // digits before the point
    std::string digits = s.Mantissa;
    if (point <= 0) {
      text = "0." + std::string(static_cast<size_t>(-point), '0') + digits;
    } else if (point >= static_cast<int>(digits.size())) {
      text = digits + std::string(static_cast<size_t>(point) - digits.size(), '0');
    } else {
      text = digits.substr(0, static_cast<size_t>(point)) + "." +
             digits.substr(static_cast<size_t>(point));
    }
    const size_t dot = text.find('.');
    const size_t have = dot == std::string::npos ? 0 : text.size() - dot - 1;
    if (have < static_cast<size_t>(decimals))
      text += (dot == std::string::npos ? "." : "") +
              std::string(static_cast<size_t>(decimals) - have, '0');
  }
  const size_t dot = text.find('.');
  d.Whole = text.substr(0, dot);
  d.Fraction = dot == std::string::npos ? "" : text.substr(dot + 1);
  d.Whole.erase(0, std::min(d.Whole.find_first_not_of('0'), d.Whole.size()));
  return d;
}

// Scientific form: `whole` digits before the point, `decimals` after, and the exponent that goes
// with them.
TPlacedDigits ScientificDigits(double magnitude, int whole, int decimals) {
  TPlacedDigits d;
  const int wanted = whole + decimals;
  if (magnitude == 0) {
    d.Whole = std::string(static_cast<size_t>(whole), '0');
    d.Fraction = std::string(static_cast<size_t>(decimals), '0');
    return d;
  }
  TScientific s = Scientific(magnitude, std::clamp(wanted, 1, SignificantDigits));
  s.Mantissa.resize(static_cast<size_t>(std::max(wanted, 1)), '0');
  d.Whole = s.Mantissa.substr(0, static_cast<size_t>(whole));
  d.Fraction = s.Mantissa.substr(static_cast<size_t>(whole), static_cast<size_t>(decimals));
  d.Exponent = s.Exponent - (whole - 1);
  return d;
}

std::u16string Placed(const TPicture& p, TPlacedDigits d, bool negative) {
  const bool scientific = p.Exponent != std::u16string_view::npos;
  while (static_cast<int>(d.Fraction.size()) > p.LeastDecimals && !d.Fraction.empty() &&
         d.Fraction.back() == '0')
    d.Fraction.pop_back();
  if (!scientific && static_cast<int>(d.Whole.size()) < p.LeastWhole)
    d.Whole.insert(0, static_cast<size_t>(p.LeastWhole) - d.Whole.size(), '0');
  const bool zero = d.Whole.find_first_not_of('0') == std::string::npos &&
                    d.Fraction.find_first_not_of('0') == std::string::npos;
  std::u16string out = negative && !zero ? u"-" : u"";
  out.reserve(p.Text.size() + d.Whole.size() + d.Whole.size() / 3 + 8);
  // Whole digits go right-aligned into the places before the point; those the places have no
  // room for go before the first place.
  const int wholeDigits = static_cast<int>(d.Whole.size());
  int place = 0; // places before the point met so far
  size_t fractionAt = 0;
  bool afterPoint = false;
  auto putWhole = [&](int from, int to) { // digits [from, to) of the whole part
    for (int k = std::max(from, 0); k < to; ++k) {
      out += static_cast<char16_t>(d.Whole[static_cast<size_t>(k)]);
      const int fromRight = wholeDigits - 1 - k;
      if (p.Thousands && !scientific && fromRight > 0 && fromRight % 3 == 0)
        out += u',';
    }
  };
  const std::u16string_view text = p.Text;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'"' || c == u'\'') {
      const size_t end = text.find(c, i + 1);
      out += text.substr(i + 1, end == std::u16string_view::npos ? std::u16string_view::npos
                                                                 : end - i - 1);
      i = end == std::u16string_view::npos ? text.size() : end;
      continue;
    }
    if (i == p.Exponent) {
      out += c;
      const bool negativeExponent = d.Exponent < 0;
      if (negativeExponent || text[i + 1] == u'+')
        out += negativeExponent ? u'-' : u'+';
      std::u16string digits = Ascii(std::to_string(negativeExponent ? -d.Exponent : d.Exponent));
      if (static_cast<int>(digits.size()) < std::min(p.ExponentDigits, 4))
        digits.insert(0, static_cast<size_t>(std::min(p.ExponentDigits, 4)) - digits.size(), u'0');
      out += digits;
      i += 1 + static_cast<size_t>(p.ExponentDigits);
      continue;
    }
    if (c == u',')
      continue;
    if (c == u'.') {
      if (!afterPoint && !d.Fraction.empty())
        out += u'.';
      afterPoint = true;
      continue;
    }
    if (!IsPlace(c)) {
      out += c;
      continue;
    }
    if (afterPoint) {
      if (fractionAt < d.Fraction.size())
        out += static_cast<char16_t>(d.Fraction[fractionAt]);
      ++fractionAt;
      continue;
    }
    // The place's digit counted from the right of the whole part.
    const int digit = wholeDigits - (p.WholePlaces - place);
    if (place == 0)
      putWhole(0, digit);
    putWhole(digit, digit + 1);
    ++place;
  }
  if (out.size() > MaxTextLength)
    throw EVariantError("Text too long");
  return out;
}

// The sections of a pattern, split at ";" outside quotes (three at most).
std::vector<std::u16string_view> Sections(std::u16string_view pattern) {
  std::vector<std::u16string_view> sections;
  size_t start = 0;
  EachUnquoted(pattern, [&](size_t i) {
    if (pattern[i] == u';') {
      sections.push_back(pattern.substr(start, i - start));
      start = i + 1;
    }
    return sections.size() < 3;
  });
  if (sections.size() < 3)
    sections.push_back(pattern.substr(start));
  return sections;
}

} // namespace

std::u16string FormatFloatPattern(const std::u16string& pattern, double value) {
  std::u16string text;
  if (NotFinite(value, text))
    return text;
  const std::vector<std::u16string_view> sections = Sections(pattern);
  // Negative values and zero take their own sections when these are there and not empty, and
  // then bring their own sign.
  size_t chosen = 0;
  if (value < 0 && sections.size() > 1 && !sections[1].empty())
    chosen = 1;
  else if (value == 0 && sections.size() > 2 && !sections[2].empty())
    chosen = 2;
  if (sections[chosen].empty())
    return FloatToText(value);
  const TPicture p = ReadPicture(sections[chosen]);
  const bool negative = chosen == 0 && value < 0;
  const double magnitude = std::fabs(value);
  if (p.Exponent != std::u16string_view::npos)
    return Placed(p, ScientificDigits(magnitude, p.WholePlaces, p.Decimals), negative);
  // More than eighteen digits before the point are written as FloatToStr writes the value.
  if (magnitude >= 1e18)
    return FloatToText(value);
  return Placed(p, FixedDigits(magnitude, p.Decimals), negative);
}

} // namespace qev::client

namespace qev::client {

namespace {

// The platform builds a fixed form in a short string: one longer than this is written in the
// fallback form instead.
constexpr size_t ShortTextLength = 255;
// The platform writes at most this many significant digits of a fixed form; the places after them
// are zeros.
constexpr int FixedSignificantDigits = 21;
// The most significant digits of the general and exponent forms.
constexpr int MostDigits = 17;

// "d.dE+dddd": two significant digits and four of the exponent, what the platform writes when a
// fixed form does not fit or its decimals are out of bounds.
std::u16string FallbackForm(double magnitude, bool negative) {
  const TScientific s = magnitude == 0 ? TScientific{"00", 0, false} : Scientific(magnitude, 2);
  std::u16string out = negative ? u"-" : u"";
  out += static_cast<char16_t>(s.Mantissa[0]);
  out += u".";
  out += static_cast<char16_t>(s.Mantissa[1]);
  return out + Exponent(s.Exponent, 4, true);
}

// |value| with `decimals` places: rounded there, halves away from zero, unless that keeps more
// than the platform's significant digits, which are then rounded and followed by zeros.
std::string FixedMagnitude(double magnitude, int decimals) {
  if (magnitude == 0)
    return FixedText(0, decimals);
  const TScientific s = Scientific(magnitude, FixedSignificantDigits);
  if (s.Exponent + 1 + decimals <= FixedSignificantDigits)
    return FixedText(magnitude, decimals);
  // The digits reach past the point: the exponent is at least 21 - decimals - 1.
  std::string digits = s.Mantissa;
  const int whole = s.Exponent + 1;
  digits.resize(static_cast<size_t>(whole + decimals), '0');
  if (decimals == 0)
    return digits;
  return digits.substr(0, static_cast<size_t>(whole)) + "." +
         digits.substr(static_cast<size_t>(whole));
}

bool AllZeros(const std::string& text) {
  return text.find_first_not_of("0.") == std::string::npos;
}

std::u16string WithSeparators(std::u16string text) {
  size_t point = text.find(u'.');
  if (point == std::u16string::npos)
    point = text.size();
  for (size_t at = point; at > 3; at -= 3)
    text.insert(at - 3, 1, u',');
  return text;
}

// ffFixed, ffNumber and ffCurrency (2, 3, 4). A negative count of decimals other than -1 (the
// currency's two) has no fixed form.
std::u16string FixedFamily(double value, int format, int digits) {
  const bool negative = value < 0;
  const double magnitude = std::fabs(value);
  const int most = format == 3 ? 17 : 18;
  const int decimals = digits == -1 ? 2 : std::min(digits, most);
  std::u16string out;
  bool fallback = decimals < 0;
  std::string fixed;
  if (!fallback) {
    fixed = FixedMagnitude(magnitude, decimals);
    // A currency without decimals keeps the sign of a negative value that rounds to 0 ("-0$").
    const bool withSign = negative && (!AllZeros(fixed) || (format == 4 && decimals == 0));
    fallback = fixed.size() + (withSign ? 1 : 0) > ShortTextLength;
    if (!fallback) {
      out = Ascii(fixed);
      if (format != 2)
        out = WithSeparators(std::move(out));
      if (withSign)
        out.insert(0, 1, u'-');
    }
  }
  if (fallback) {
    out = FallbackForm(magnitude, negative);
    if (format == 4 && !negative)
      out.insert(0, 1, u' '); // the place of the sign
  }
  if (format == 4)
    out += u"$";
  return out;
}

// ffExponent: `precision` significant digits and an exponent of at least `digits` digits, which
// is left out where it is 0 and no digits are asked for.
std::u16string ExponentFamily(double value, int precision, int digits) {
  const int places = std::clamp(precision, 2, MostDigits);
  const int least = std::clamp(digits, 0, 4);
  const TScientific s = value == 0
                            ? TScientific{std::string(static_cast<size_t>(places), '0'), 0, false}
                            : Scientific(value, places);
  std::u16string out = s.Negative ? u"-" : u"";
  out += static_cast<char16_t>(s.Mantissa[0]);
  out += u"." + Ascii(std::string_view(s.Mantissa).substr(1));
  if (least == 0 && s.Exponent == 0)
    return out;
  return out + Exponent(s.Exponent, least, true);
}

// ffGeneral: the shortest text of at most `precision` significant digits, fixed while the
// rounded value's exponent is below the precision and not below -5.
std::u16string GeneralFamily(double value, int precision) {
  if (value == 0)
    return u"0";
  const int places = std::clamp(precision, 2, MostDigits);
  TScientific s = Scientific(value, places);
  while (s.Mantissa.size() > 1 && s.Mantissa.back() == '0')
    s.Mantissa.pop_back();
  std::u16string out = s.Negative ? u"-" : u"";
  const int length = static_cast<int>(s.Mantissa.size());
  if (s.Exponent >= places || s.Exponent < -5) {
    out += static_cast<char16_t>(s.Mantissa[0]);
    if (length > 1)
      out += u"." + Ascii(std::string_view(s.Mantissa).substr(1));
    return out + Exponent(s.Exponent, 1, false);
  }
  if (s.Exponent < 0)
    return out + u"0." + std::u16string(static_cast<size_t>(-s.Exponent - 1), u'0') +
           Ascii(s.Mantissa);
  if (s.Exponent + 1 >= length)
    return out + Ascii(s.Mantissa) +
           std::u16string(static_cast<size_t>(s.Exponent + 1 - length), u'0');
  return out + Ascii(std::string_view(s.Mantissa).substr(0, s.Exponent + 1)) + u"." +
         Ascii(std::string_view(s.Mantissa).substr(s.Exponent + 1));
}

} // namespace

std::u16string FloatToStrFText(double value, int32_t format, int32_t precision, int32_t digits) {
  if (std::isnan(value))
    return u"Nan";
  if (std::isinf(value))
    return value < 0 ? u"-Inf" : u"+Inf";
  if (value == 0)
    value = 0; // no sign for a negative zero
  switch (format) {
  case 0:
    return GeneralFamily(value, precision);
  case 1:
    return ExponentFamily(value, precision, digits);
  case 2:
  case 3:
  case 4:
    return FixedFamily(value, format, digits);
  default:
    return {}; // no such format
  }
}

} // namespace qev::client
