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

// A product, or a value scaled before it is divided, can pass 64 bits: it is held as a sign and a
// 128-bit magnitude in two halves, as every target has them (the 32-bit Windows build has no
// 128-bit integer type).
struct TWide {
  bool negative = false;
  uint64_t high = 0, low = 0;
};

uint64_t Magnitude(int64_t value) {
  return value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
}

TWide Product(int64_t a, int64_t b) {
  const uint64_t x = Magnitude(a), y = Magnitude(b);
  const uint64_t xl = x & 0xffffffffu, xh = x >> 32, yl = y & 0xffffffffu, yh = y >> 32;
  const uint64_t ll = xl * yl, lh = xl * yh, hl = xh * yl, hh = xh * yh;
  const uint64_t middle = (ll >> 32) + (lh & 0xffffffffu) + (hl & 0xffffffffu);
  TWide wide;
  wide.negative = (a < 0) != (b < 0) && x != 0 && y != 0;
  wide.low = (middle << 32) | (ll & 0xffffffffu);
  wide.high = hh + (lh >> 32) + (hl >> 32) + (middle >> 32);
  return wide;
}

// The signed value of a magnitude, out of range where it passes the 64-bit integers.
int64_t Signed(bool negative, uint64_t high, uint64_t magnitude) {
  const uint64_t limit = negative ? uint64_t{1} << 63 : static_cast<uint64_t>(INT64_MAX);
  if (high != 0 || magnitude > limit)
    OutOfRange();
  return negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
}

// n / d rounded to the nearest whole number, halves to the even one (0 < d <= 2^63). The
// magnitude is rounded and the sign put back, which rounds halves to even on both sides of zero.
int64_t DivideHalfEven(const TWide& n, uint64_t d) {
  uint64_t high = 0, low = 0, rest = 0;
  for (int bit = 127; bit >= 0; --bit) {
    const uint64_t next = bit >= 64 ? (n.high >> (bit - 64)) & 1 : (n.low >> bit) & 1;
    rest = (rest << 1) | next; // rest < d <= 2^63 before the shift: no bit is lost
    if (rest >= d) {
      rest -= d;
      if (bit >= 64)
        high |= uint64_t{1} << (bit - 64);
      else
        low |= uint64_t{1} << bit;
    }
  }
  const uint64_t twice = 2 * rest;
  if ((twice > d || (twice == d && (low & 1) != 0)) && ++low == 0)
    ++high;
  return Signed(n.negative, high, low);
}

int64_t Sum(int64_t a, int64_t b, bool subtract) {
  int64_t sum = 0;
  if (subtract ? __builtin_sub_overflow(a, b, &sum) : __builtin_add_overflow(a, b, &sum))
    OutOfRange();
  return sum;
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
  uint64_t units = 0;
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
    if (__builtin_mul_overflow(units, 10u, &units) ||
        __builtin_add_overflow(units, static_cast<unsigned>(c - u'0'), &units))
      OutOfRange();
    if (decimals >= 0)
      ++decimals;
  }
  if (!digits)
    return std::nullopt;
  for (int d = std::max(decimals, 0); d < 4; ++d)
    if (__builtin_mul_overflow(units, 10u, &units))
      OutOfRange();
  if ((next > 5 || (next == 5 && (more || (units & 1) != 0))) && ++units == 0)
    OutOfRange();
  return Signed(negative, 0, units);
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
  if (value.IsOrdinal() || type == varBoolean || type == varEmpty) {
    int64_t units = 0;
    if (__builtin_mul_overflow(value.AsInt64(), Scale, &units))
      OutOfRange();
    return Variant::OfInt(varCurrency, units);
  }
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
  const int64_t a = CurrencyOf(left).RawInt(), b = CurrencyOf(right).RawInt();
  int64_t units = 0;
  switch (op) {
  case TVarOp::Add:
  case TVarOp::Sub:
    units = Sum(a, b, op == TVarOp::Sub);
    break;
  case TVarOp::Mul:
    units = DivideHalfEven(Product(a, b), Scale);
    break;
  default: {
    if (b == 0)
      throw EVariantError("Division by zero");
    TWide scaled = Product(a, Scale);
    scaled.negative = (a < 0) != (b < 0) && a != 0;
    units = DivideHalfEven(scaled, Magnitude(b));
    break;
  }
  }
  out = Variant::OfInt(varCurrency, units);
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
  return DivideHalfEven(Product(units, 1), Scale);
}

Variant CurrencyNegated(const Variant& value) {
  if (value.RawInt() == INT64_MIN)
    OutOfRange();
  return Variant::OfInt(varCurrency, -value.RawInt());
}

} // namespace qev::client
