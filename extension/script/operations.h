// The interpreter's arithmetic, comparisons and conversions of values by the rules scripts see:
// the short ones inline for the interpreter's loop, the full rules out of line. Internal to the
// engine.
#pragma once

#include "extension/script/vm.h"

#include <cstdint>

namespace qev::ext::script {

inline int64_t WrapAdd(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}

inline int64_t WrapSub(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}

inline int64_t WrapMul(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}

// A number for arithmetic: texts are read as numbers, empty counts as 0.
Value Numeric(const Value& v);

// The arithmetic instructions (Add joins texts) into `dest`, with their errors.
void Arith(Op op, Value& dest, const Value& x, const Value& y);

// The bitwise and shift instructions into `dest`.
void Bitwise(Op op, Value& dest, const Value& x, const Value& y);

inline bool IsNumber(const Value& v) {
  return v.IsInt() || v.Kind() == ValueKind::Double;
}

// An integer or a double as a double, as arithmetic with a double takes it.
inline double AsDouble(const Value& v) {
  return v.IsInt() ? static_cast<double>(v.RawInt()) : v.RawDouble();
}

// A comparison (which: ==, !=, <, <=, >, >=) of two doubles with the rules of CompareValues,
// where NaN is neither less than nor equal to anything and so counts as greater.
inline bool DoubleRelation(int which, double x, double y) {
  switch (which) {
  case 0:
    return x == y;
  case 1:
    return !(x == y);
  case 2:
    return x < y;
  case 3:
    return x <= y;
  case 4:
    return !(x <= y);
  default:
    return !(x < y);
  }
}

// A comparison (which as for DoubleRelation) of any two values.
bool Relation(int which, const Value& x, const Value& y);

// Makes a value the kind a declared type holds, in place; raises the conversion's error.
void Convert(Value& v, TypeKind kind);

// True when a value needs no conversion to a declared type.
inline bool Holds(const Value& v, TypeKind type) {
  const ValueKind held = KindHeld(type);
  return held == ValueKind::Empty || v.Kind() == held;
}

// Stores into a variable of a declared type: converted first, so that a value that does not
// convert leaves the variable as it was.
void StoreAs(Value& target, const Value& value, TypeKind type);

// The same for a value that is not needed afterwards: moved, not copied.
void StoreAs(Value& target, Value&& value, TypeKind type);

} // namespace qev::ext::script
