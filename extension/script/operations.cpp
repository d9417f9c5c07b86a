// The full rules of the interpreter's arithmetic, comparisons and conversions.
#include "extension/script/operations.h"

#include "extension/script/errors.h"

#include <string>

namespace qev::ext::script {

// A number for arithmetic: texts are read as numbers, empty counts as 0.
Value Numeric(const Value& v) {
  switch (v.Kind()) {
  case ValueKind::Int:
  case ValueKind::Double:
    return v;
  case ValueKind::Bool:
  case ValueKind::Empty:
  case ValueKind::Null:
    return Value(v.ToInt());
  case ValueKind::String: {
    Value n;
    if (!ParseNumber(v.RawString(), n))
      throw ScriptError("Could not convert \"" + std::string(v.RawString().substr(0, 64)) +
                        "\" to number");
    return n;
  }
  case ValueKind::Object:
    return Value(v.ToInt());
  case ValueKind::Array:
    break;
  }
  throw ScriptError("An array cannot take part in arithmetic");
}

namespace {

// Whether a value's text is known to be ASCII: numbers and the other kinds write theirs in ASCII.
bool AsciiTextOf(const Value& v) {
  return v.IsString() ? v.IsAsciiText() : true;
}

} // namespace

void Arith(Op op, Value& dest, const Value& x, const Value& y) {
  if (op == Op::Add && (x.IsString() || y.IsString())) {
    const bool ascii = AsciiTextOf(x) && AsciiTextOf(y);
    if (&dest == &x && x.IsString()) {
      // Another value sharing the text keeps its own: the change makes a copy first.
      if (y.IsString())
        dest.AppendText(y.RawString(), ascii);
      else
        dest.AppendText(y.ToString(), ascii);
      return;
    }
    std::string xText, yText;
    dest =
        Value::Joined(x.IsString() ? x.RawString() : std::string_view(xText = x.ToString()),
                      y.IsString() ? y.RawString() : std::string_view(yText = y.ToString()), ascii);
    return;
  }
  Value a = Numeric(x), b = Numeric(y);
  if (a.IsInt() && b.IsInt()) {
    int64_t i = a.RawInt(), j = b.RawInt();
    switch (op) {
    case Op::Add:
      return dest.SetInt(WrapAdd(i, j));
    case Op::Sub:
      return dest.SetInt(WrapSub(i, j));
    case Op::Mul:
      return dest.SetInt(WrapMul(i, j));
    case Op::Div:
    case Op::Mod:
      if (j == 0)
        throw ScriptError("Division by zero");
      if (j == -1)
        return dest.SetInt(op == Op::Div ? WrapSub(0, i) : 0);
      return dest.SetInt(op == Op::Div ? i / j : i % j);
    default:
      break;
    }
  }
  double p = a.ToDouble(), q = b.ToDouble();
  switch (op) {
  case Op::Add:
    return dest.SetDouble(p + q);
  case Op::Sub:
    return dest.SetDouble(p - q);
  case Op::Mul:
    return dest.SetDouble(p * q);
  case Op::Div:
    return dest.SetDouble(p / q);
  case Op::Mod:
    return dest.SetDouble(std::fmod(p, q));
  default:
    break;
  }
}

void Bitwise(Op op, Value& dest, const Value& x, const Value& y) {
  int64_t i = Numeric(x).ToInt(), j = Numeric(y).ToInt();
  switch (op) {
  case Op::BAnd:
    return dest.SetInt(i & j);
  case Op::BOr:
    return dest.SetInt(i | j);
  case Op::BXor:
    return dest.SetInt(i ^ j);
  case Op::Shl:
    return dest.SetInt(static_cast<int64_t>(static_cast<uint64_t>(i) << (j & 63)));
  case Op::Shr:
    return dest.SetInt(i >> (j & 63));
  default:
    break;
  }
}

bool Relation(int which, const Value& x, const Value& y) {
  if (which == 0)
    return ValuesEqual(x, y);
  if (which == 1)
    return !ValuesEqual(x, y);
  int c = CompareValues(x, y);
  switch (which) {
  case 2:
    return c < 0;
  case 3:
    return c <= 0;
  case 4:
    return c > 0;
  default:
    return c >= 0;
  }
}

void Convert(Value& v, TypeKind kind) {
  switch (kind) {
  case TypeKind::Int:
    if (!v.IsInt())
      v.SetInt(v.ToInt());
    break;
  case TypeKind::Double:
    if (v.Kind() != ValueKind::Double)
      v.SetDouble(v.ToDouble());
    break;
  case TypeKind::Bool:
    if (v.Kind() != ValueKind::Bool)
      v.SetBool(v.ToBool());
    break;
  case TypeKind::String:
    if (!v.IsString())
      v = Value(v.ToString());
    break;
  case TypeKind::Array:
    if (!v.IsArray())
      v = Value::Array();
    break;
  default:
    break;
  }
}

// Stores into a variable of a declared type: converted first, so that a value that does not
// convert leaves the variable as it was.
void StoreAs(Value& target, const Value& value, TypeKind type) {
  if (Holds(value, type)) {
    target = value;
    return;
  }
  Value converted = value;
  Convert(converted, type);
  target = std::move(converted);
}

// The same for a value that is not needed afterwards: moved, not copied.
void StoreAs(Value& target, Value&& value, TypeKind type) {
  if (!Holds(value, type))
    Convert(value, type);
  target = std::move(value);
}

} // namespace qev::ext::script
