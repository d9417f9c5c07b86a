// Currency values: 64-bit integers counting ten-thousandths, converted and computed exactly as the
// platform's variants do, so that the whole range up to MaxCurrency and MinCurrency is held and
// worked with to the last of its four decimals.
#include "client/scripter/htscriptparse.values.h"
#include "client/scripter/htscriptparse.varcodes.h"

#include <algorithm>
#include <optional>

namespace qev::client {

namespace {

constexpr int64_t Scale = 10000;

[[noreturn]] void OutOfRange() {
  throw EVariantError("Range check error");
}

int64_t Checked(__int128 units) {
  if (units > INT64_MAX || units < INT64_MIN)
    OutOfRange();
  return static_cast<int64_t>(units);
}

// n / d rounded to the nearest whole number, halves to the even one (d not 0).
__int128 DivideHalfEven(__int128 n, __int128 d) {
  if (d < 0) {
    n = -n;
    d = -d;
  }
  __int128 q = n / d, r = n % d;
  if (r < 0) {
    // Toward minus infinity, so the remainder is never negative.
    --q;
    r += d;
  }
  const __int128 twice = 2 * r;
  if (twice > d || (twice == d && (q & 1) != 0))
    ++q;
  return q;
}

// A text that is a plain decimal number (blanks around, a sign, digits, a "." or "," fraction)
// in ten-thousandths, the digits past the fourth decimal rounded halves to even; nullopt for any
// other text (an exponent, say), which converts through a double.
std::optional<int64_t> DecimalUnits(std::u16string_view text) {
  size_t i = 0, end = text.size();
  while (i < end && text[i] == u' ')
    ++i;
  while (end > i && text[end - 1] == u' ')
    --end;
  bool negative = false;
  if (i < end && (text[i] == u'-' || text[i] == u'+'))
    negative = text[i++] == u'-';
  __int128 units = 0;
  int decimals = -1; // digits after the point so far (-1: no point yet)
  bool digits = false;
  int next = 0;      // the first digit past the fourth decimal
  bool more = false; // a digit other than 0 after that one
  for (; i < end; ++i) {
    const char16_t c = text[i];
    if ((c == u'.' || c == u',') && decimals < 0) {
      decimals = 0;
      continue;
    }
    if (c < u'0' || c > u'9')
      return std::nullopt;
    digits = true;
    if (decimals >= 4) {
      if (decimals == 4)
        next = c - u'0';
      else
        more = more || c != u'0';
      ++decimals;
      continue;
    }
    units = units * 10 + (c - u'0');
    if (units > (__int128{1} << 64))
      OutOfRange();
    if (decimals >= 0)
      ++decimals;
  }
  if (!digits)
    return std::nullopt;
  for (int d = std::max(decimals, 0); d < 4; ++d)
    units *= 10;
  if (next > 5 || (next == 5 && (more || (units & 1) != 0)))
    ++units;
  return Checked(negative ? -units : units);
}

} // namespace

Variant CurrencyOf(const Variant& value) {
  const TVarType type = value.Type();
  if (type == varCurrency)
    return value;
  if (type == varUInt64) {
    if (static_cast<uint64_t>(value.RawInt()) > static_cast<uint64_t>(INT64_MAX / Scale))
      OutOfRange();
    return Variant::OfInt(varCurrency, value.RawInt() * Scale);
  }
  if (value.IsOrdinal() || type == varBoolean || type == varEmpty)
    return Variant::OfInt(varCurrency, Checked(__int128{value.AsInt64()} * Scale));
  if (value.IsString())
    if (const std::optional<int64_t> units = DecimalUnits(value.RawString()))
      return Variant::OfInt(varCurrency, *units);
  return Variant::OfCurrency(value.AsDouble());
}

bool CurrencyArithmetic(TVarOp op, const Variant& left, const Variant& right, Variant& out) {
  if (left.Type() != varCurrency && right.Type() != varCurrency)
    return false;
  if (op > TVarOp::Div)
    return false;
  // The other number becomes a currency first, as the platform converts it.
  const __int128 a = CurrencyOf(left).RawInt(), b = CurrencyOf(right).RawInt();
  __int128 units = 0;
  switch (op) {
  case TVarOp::Add:
    units = a + b;
    break;
  case TVarOp::Sub:
    units = a - b;
    break;
  case TVarOp::Mul:
    units = DivideHalfEven(a * b, Scale);
    break;
  default:
    if (b == 0)
      throw EVariantError("Division by zero");
    units = DivideHalfEven(a * Scale, b);
    break;
  }
  out = Variant::OfInt(varCurrency, Checked(units));
  return true;
}

bool CurrencyCompare(const Variant& left, const Variant& right, int& out) {
  if (left.Type() != varCurrency && right.Type() != varCurrency)
    return false;
  int64_t a, b;
  try {
    a = CurrencyOf(left).RawInt();
    b = CurrencyOf(right).RawInt();
  } catch (const EVariantError&) {
    return false; // a number beyond the currencies compares as a double
  }
  out = a == b ? 0 : (a < b ? -1 : 1);
  return true;
}

int64_t CurrencyWhole(int64_t units) {
  return static_cast<int64_t>(DivideHalfEven(units, Scale));
}

Variant CurrencyNegated(const Variant& value) {
  if (value.RawInt() == INT64_MIN)
    OutOfRange();
  return Variant::OfInt(varCurrency, -value.RawInt());
}

} // namespace qev::client
