// The operators of the language: the engine's own rules (32-bit wrap-around, text-to-number
// coercion, object comparisons, Boolean "or", ranges and membership), then the general operations
// of the value model for every other pair.
#include "client/scripter/htscriptparse.expressions.h"

namespace qev::client {

namespace {

// True for varUString alone; varOleStr is not covered, and multiplication and division test for it
// separately.
bool IsText258(const Variant& v) {
  return v.Type() == varUString;
}

Variant TextAsNumber(const Variant& v) {
  return Variant(TextToNumber(v.RawString()));
}

// An unsigned sum keeps its type while it fits: 5 plus -7 gives -2, which becomes an Int64.
Variant LongWordOrInt64(int64_t v) {
  if (v >= 0 && v <= 4294967295LL)
    return Variant::OfInt(varLongWord, v);
  return Variant::OfInt(varInt64, v);
}

// Brings an Int64 result back to a smaller type where it fits: 5 becomes an Integer and 3000000000
// a LongWord. Values of other types pass unchanged.
Variant NarrowGeneral(Variant v) {
  if (v.Type() == varInt64) {
    int64_t x = v.RawInt();
    if (x >= INT32_MIN && x <= INT32_MAX)
      return Variant::OfInt(varInteger, x);
    if (x >= 2147483648LL && x <= 4294967294LL)
      return Variant::OfInt(varLongWord, x);
  }
  return v;
}

// The type of the left operand selects the rule, so "+" is not symmetric: swapping the operands
// can change the type of the result.
Variant Plus(const Variant& l, const Variant& r) {
  const TVarType lt = l.Type(), rt = r.Type();
  switch (lt) {
  case varInteger:
    return VarBinary(TVarOp::Add, l, r);
  case varDouble:
    return Variant::OfDouble(varDouble, VarBinary(TVarOp::Add, r, l).AsDouble());
  case varLongWord:
    if (rt == varInteger)
      return LongWordOrInt64(l.RawInt() + r.RawInt());
    // Two unsigned operands wrap at 32 bits: 4294967295 plus a LongWord 1 gives 0. With an Integer
    // 1 the case above gives the Int64 4294967296.
    if (rt == varWord || rt == varLongWord)
      return Variant::OfInt(varLongWord, static_cast<uint32_t>(l.RawInt() + r.RawInt()));
    return LongWordOrInt64(VarBinary(TVarOp::Add, l, r).AsInt64());
  case varUString:
    if (rt == varUString)
      return Variant::OfJoinedTexts(l.RawString(), r.RawString());
    // A text followed by a number is added as a number, not joined: "2" + 3 gives 5. Just two
    // texts are joined.
    if ((rt >= varSmallint && rt <= varDate) || (rt >= varByte && rt <= varUInt64))
      return VarBinary(TVarOp::Add, TextAsNumber(l), r);
    break;
  default:
    break;
  }
  return NarrowGeneral(VarBinary(TVarOp::Add, l, r));
}

// Texts have no subtraction, so either side is turned into a number first: "5" - "2" gives 3.
Variant Minus(Variant l, Variant r) {
  if (IsText258(l))
    l = TextAsNumber(l);
  if (IsText258(r))
    r = TextAsNumber(r);
  if (l.Type() == varDouble)
    return Variant::OfDouble(varDouble, VarBinary(TVarOp::Sub, l, r).AsDouble());
  return VarBinary(TVarOp::Sub, l, r);
}

// Dates stay dates through "+" and "-".
Variant AsDate(Variant v) {
  if (v.Type() == varDate)
    return v;
  if (v.Type() == varDouble) {
    v.Retype(varDate);
    return v;
  }
  return Variant::OfDouble(varDate, v.AsDouble());
}

Variant Range(const Variant& l, const Variant& r) {
  // Two one-character texts span their character codes, digits included: "a" to "c" is 97 to 99,
  // and "1" to "5" is 49 to 53, not 1 to 5.
  if (IsText258(l) && IsText258(r) && l.RawString().size() == 1 && r.RawString().size() == 1)
    return Variant::OfRange(l.RawString()[0], r.RawString()[0]);
  return Variant::OfRange(static_cast<int32_t>(l.AsInt64()), static_cast<int32_t>(r.AsInt64()));
}

bool IsOneChar(const Variant& v) {
  return IsText258(v) && v.RawString().size() == 1;
}

} // namespace

// An element that is itself an array is taken as a range, its first two items being the inclusive
// bounds; one with fewer items is passed over. Other elements are compared for equality.
bool InArray(const Variant& value, const Variant& array) {
  if (!array.IsArray())
    throw EVariantError("Invalid variant operation");
  for (const Variant& element : array.RawArray().Items) {
    if (element.IsArray()) {
      const auto& bounds = element.RawArray().Items;
      if (bounds.size() < 2)
        continue;
      // Matches how Range stores characters, by code: "b" is 98 and lies within 97 to 99.
      if (IsOneChar(value)) {
        int64_t c = value.RawString()[0];
        if (c >= bounds[0].AsInt64() && c <= bounds[1].AsInt64())
          return true;
        continue;
      }
      // VarCompare can also answer 2, for values that have no order. Testing for -1 and 0 by name
      // keeps such a value out of the range.
      int lo = VarCompare(bounds[0], value), hi = VarCompare(value, bounds[1]);
      if ((lo == -1 || lo == 0) && (hi == -1 || hi == 0))
        return true;
      continue;
    }
    if (VarEquals(element, value))
      return true;
  }
  return false;
}

// Evaluates in place: the result replaces the left slot. `right` may be null for the unary
// operators alone, as the others dereference it. Both get hooks run before a value is read, since
// `l` and `r` refer straight into the slots or their variables.
void ApplyOperator(THtScriptParser& p, TExOperation op, TSlot& left, TSlot* right) {
  if (left.Var)
    left.Var->RunGetHook();
  if (right && right->Var)
    right->Var->RunGetHook();
  const Variant& l = left.Get();
  // The in-place paths of two 32-bit integers and two doubles.
  if (right) {
    const Variant& r = right->Get();
    if (l.Type() == varInteger && r.Type() == varInteger) {
      // False means that this pair was not settled here, and the general rules below decide. On
      // success Var must be cleared, or the slot would still show the variable instead of the
      // result in Tmp.
      if (IntegerOperation(op, static_cast<int32_t>(l.RawInt()), static_cast<int32_t>(r.RawInt()),
                           left.Tmp)) {
        left.Var = nullptr;
        return;
      }
    } else if (l.Type() == varDouble && r.Type() == varDouble) {
      // Copied out first, because left.Tmp may be the very operand that is overwritten. Division
      // and comparisons of doubles continue to the general path.
      const double a = l.RawDouble(), b = r.RawDouble();
      switch (op) {
      case eoPlus:
        left.Var = nullptr;
        left.Tmp.SetDouble(varDouble, a + b);
        return;
      case eoMinus:
        left.Var = nullptr;
        left.Tmp.SetDouble(varDouble, a - b);
        return;
      case eoMul:
        left.Var = nullptr;
        left.Tmp.SetDouble(varDouble, a * b);
        return;
      default:
        break;
      }
    } else if (op == eoPlus && !left.Var && l.Type() == varUString && r.Type() == varUString &&
               left.Tmp.AppendToOwnText(r.RawString())) {
      // A text made by the expression itself (a call's result, an earlier "+") grows in place
      // instead of being copied into a new one: a chain of "+" builds one text.
      return;
    }
  }
  Variant result;
  switch (op) {
  case eoNot:
    result = VarNot(l);
    break;
  case eoUnarMinus:
    result = IsText258(l) ? Variant(-TextToNumber(l.RawString())) : VarNegate(l);
    break;
  case eoRef:
  case eoAddress:
    // The slot stays as it is, variable included, so the reference to the variable survives.
    return;
  default: {
    const Variant& r = right->Get();
    switch (op) {
    case eoPlus:
    case eoMinus:
      result = op == eoPlus ? Plus(l, r) : Minus(l, r);
      // One date on either side is enough, so the difference of two dates is typed as a date as
      // well.
      if (l.Type() == varDate || r.Type() == varDate)
        result = AsDate(std::move(result));
      break;
    case eoMul:
    case eoDiv: {
      Variant a = l, b = r;
      if (a.Type() == varUString || a.Type() == varOleStr)
        a = TextAsNumber(a);
      if (b.Type() == varUString || b.Type() == varOleStr)
        b = TextAsNumber(b);
      result = VarBinary(op == eoMul ? TVarOp::Mul : TVarOp::Div, a, b);
      break;
    }
    case eoDivInt:
      result = VarBinary(TVarOp::IntDiv, l, r);
      break;
    case eoMod:
      result = VarBinary(TVarOp::Mod, l, r);
      break;
    case eoAnd:
      result = VarBinary(TVarOp::And, l, r);
      break;
    case eoXor:
      result = VarBinary(TVarOp::Xor, l, r);
      break;
    case eoShl:
      result = VarBinary(TVarOp::Shl, l, r);
      break;
    case eoShr:
      result = VarBinary(TVarOp::Shr, l, r);
      break;
    case eoOr:
      // A Boolean on the left gives a Boolean result whatever the right type. The right side is
      // converted only when the left is False, so a value that cannot convert goes unnoticed after
      // True.
      if (l.Type() == varBoolean)
        result = Variant(l.RawInt() != 0 || r.AsBoolean());
      else
        result = VarBinary(TVarOp::Or, l, r);
      break;
    case eoEq:
    case eoNotEQ: {
      bool equal;
      // With an object on either side the raw 32-bit payloads are compared, without converting the
      // other operand.
      if (l.Type() == varObject || r.Type() == varObject)
        equal = l.Payload32() == r.Payload32();
      else if (l.IsNull() != r.IsNull())
        equal = false;
      else
        equal = VarEquals(l, r);
      result = Variant(op == eoEq ? equal : !equal);
      break;
    }
    case eoLess:
    case eoLessEq:
    case eoAbove:
    case eoAboveEq: {
      const int c = VarCompare(l, r);
      bool b = false;
      // Values without an order compare as 2 and make all four operators False, so "not a < b"
      // does not imply "a >= b".
      if (c != 2)
        b = op == eoLess ? c < 0 : op == eoLessEq ? c <= 0 : op == eoAbove ? c > 0 : c >= 0;
      result = Variant(b);
      break;
    }
    case eoIs:
      // The right side selects the test: a class checks descent, and an integer is compared with
      // the type code of the left value. With another type on the right the left value itself is
      // the result.
      if (r.Type() == varObject) {
        auto* cls = dynamic_cast<TScriptClass*>(r.AsObject());
        if (l.Type() != varObject) {
          result = Variant(false);
          break;
        }
        TObject* object = l.AsObject();
        if (!object)
          p.RuntimeError(u"Object is nul");
        result = Variant(cls && object->InheritsFrom(cls->Name));
      } else if (r.Type() == varInteger) {
        result = Variant(static_cast<int64_t>(l.Type()) == r.RawInt());
      } else {
        result = l;
      }
      break;
    case eoIn:
      if (r.Type() == varObject) {
        TObject* object = r.AsObject();
        p.RuntimeError(TScriptTokenizer::Format(u"No enumerator found for class %s",
                                                object ? object->ClassName() : u"nil"));
      }
      result = Variant(InArray(l, r));
      break;
    case eoNotIn:
      result = Variant(!InArray(l, r));
      break;
    case eoRange:
      result = Range(l, r);
      break;
    default:
      p.RuntimeError(u"Error in expression");
    }
  }
  }
  // Stored last, since `l` refers into this slot and was needed until now.
  left.Set(std::move(result));
}

} // namespace qev::client
