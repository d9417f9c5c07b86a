// Conversions and comparisons of script values. Numbers are written and read with "." whatever
// the locale; readers accept "," as well.
#include "extension/script/value.h"

#include "extension/script/errors.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <stdexcept>

namespace qev::ext::script {

namespace {

// The bytes of a block for a text of `capacity` bytes (and its closing zero), rounded up to the
// allocator's step, which the text may then use too.
size_t BlockBytes(size_t capacity) {
  // The limit keeps the sum below from wrapping around to a small block that the text would
  // overrun.
  if (capacity > SIZE_MAX / 2 - sizeof(StringBox))
    throw std::length_error("Text too long");
  // With a 40-byte header a capacity of 5 gives 40 + 5 + 1 + 15 = 61, rounded down to 48 bytes.
  return (sizeof(StringBox) + capacity + 1 + 15) & ~size_t{15};
}

} // namespace

// The caller takes over the single reference. An empty `text` with a capacity gives a block to
// fill by hand, whose Size and closing zero the caller must then set, as Joined and ReplaceText
// do.
StringBox* StringBox::Make(std::string_view text, size_t capacity) {
  if (capacity < text.size())
    capacity = text.size();
  const size_t bytes = BlockBytes(capacity);
  void* block = std::malloc(bytes);
  if (!block)
    throw std::bad_alloc();
  auto* box = static_cast<StringBox*>(block);
  // Taken back from the rounded size so that the slack is usable: a 48-byte block with a 40-byte
  // header holds 7 bytes of text and the zero.
  capacity = bytes - sizeof(StringBox) - 1;
  box->Refs = 1;
  box->Chars = 0;
  box->Shape = TextShape::Unknown;
  box->Marks = nullptr;
  box->Size = text.size();
  box->Capacity = capacity;
  if (!text.empty())
    std::memcpy(box->Data(), text.data(), text.size());
  box->Data()[text.size()] = 0;
  return box;
}

// Does not look at Refs: the count must already have dropped to zero. The block came from malloc
// but Marks from new[], so each is freed its own way.
void StringBox::Destroy(StringBox* box) {
  delete[] box->Marks;
  std::free(box);
}

namespace {

// Positions of characters are kept in 32 bits (a 64-bit build may hold longer texts).
void MarkAscii(StringBox& box) {
  // A longer text keeps the shape Unknown, since Chars could not hold its count.
  if (box.Size == static_cast<uint32_t>(box.Size)) {
    box.Shape = TextShape::Ascii;
    box.Chars = static_cast<uint32_t>(box.Size);
  }
}

} // namespace

Value::Value(std::string_view s) : fKind(ValueKind::String), fHeap(true) {
  fU.S = StringBox::Make(s);
}

Value Value::AsciiText(std::string_view s) {
  Value v(s);
  MarkAscii(*v.fU.S);
  return v;
}

Value Value::Joined(std::string_view head, std::string_view tail, bool ascii) {
  Value v;
  StringBox* box = StringBox::Make({}, head.size() + tail.size());
  // Kind and flag are set only after Make has succeeded; if it throws, `v` is still empty and its
  // destructor releases nothing.
  v.fKind = ValueKind::String;
  v.fHeap = true;
  v.fU.S = box;
  if (!head.empty())
    std::memcpy(box->Data(), head.data(), head.size());
  if (!tail.empty())
    std::memcpy(box->Data() + head.size(), tail.data(), tail.size());
  box->Size = head.size() + tail.size();
  box->Data()[box->Size] = 0;
  if (ascii)
    MarkAscii(*box);
  return v;
}

Value Value::Array(std::vector<Value> items) {
  Value v;
  v.fKind = ValueKind::Array;
  v.fHeap = true;
  v.fU.A = new ArrayBox{1, std::move(items)};
  return v;
}

// CopyBits moves a value as two halves of eight bytes, so a larger value would be copied only in
// part.
static_assert(sizeof(Value) == 16);

// fHeap stays false, so copies are not counted and the last one to go does not delete the
// instance.
Value Value::Object(void* instance, const ClassDef* cls) {
  Value v;
  v.fKind = ValueKind::Object;
  v.fU.P = instance;
  v.SetClass(cls);
  return v;
}

// Counts on top of the references the object already has; a new object goes from 0 to 1. A null
// object stays an uncounted nil that still carries its class.
Value Value::Managed(ManagedObject* object, const ClassDef* cls) {
  Value v = Object(object, cls);
  if (object) {
    v.fHeap = true;
    ++object->fRefs;
  }
  return v;
}

// Reached from ReleaseHeld once the count is zero, with the kind still set. Only counted values
// get here, so what is neither text nor array must be a ManagedObject, deleted through its virtual
// destructor.
void Value::Free() {
  if (fKind == ValueKind::String)
    StringBox::Destroy(fU.S);
  else if (fKind == ValueKind::Array)
    delete fU.A;
  else
    delete static_cast<ManagedObject*>(fU.P);
}

void Value::ReplaceText(size_t at, size_t count, std::string_view with, bool withAscii) {
  if (fKind != ValueKind::String)
    *this = Value(ToString());
  StringBox* box = fU.S;
  assert(at <= box->Size && count <= box->Size - at);
  // Must be read before the change, because Unlearn resets the shape.
  const bool ascii = withAscii && box->Shape == TextShape::Ascii;
  // Replacing 3 bytes at 2 of "abcdef" with "XY" keeps 3 bytes and gives size 5; the tail to move
  // is kept - at = 1 byte, and the result is "abXYf".
  const size_t kept = box->Size - count;
  if (with.size() > SIZE_MAX / 2 - kept)
    throw std::length_error("Text too long");
  const size_t size = kept + with.size();
  if (box->Refs > 1) {
    // Another value shares the text: the change goes into a copy of its own, made in one pass
    // (the old block lives on, so `with` may view it).
    StringBox* made = StringBox::Make({}, size);
    std::memcpy(made->Data(), box->Data(), at);
    if (!with.empty())
      std::memcpy(made->Data() + at, with.data(), with.size());
    std::memcpy(made->Data() + at + with.size(), box->Data() + at + count, kept - at);
    made->Size = size;
    made->Data()[size] = 0;
    // The count was above 1, so it cannot reach zero here and nothing needs freeing.
    --box->Refs;
    fU.S = box = made;
  } else {
    // The text's own bytes as `with` (s + s, Insert(s, s, 2)) would move under the change.
    const auto from = reinterpret_cast<uintptr_t>(with.data());
    const auto own = reinterpret_cast<uintptr_t>(box->Data());
    // The copy lies outside this block, so the nested call does not come here again. Without it,
    // realloc could also free the bytes that `with` views.
    if (!with.empty() && from >= own && from < own + box->Size) {
      const std::string copy(with);
      ReplaceText(at, count, copy, withAscii);
      return;
    }
    if (size > box->Capacity) {
      // Growing to twice the size at least keeps a loop of appends linear.
      size_t capacity = 2 * box->Capacity;
      // If doubling is too little or too much for a block, exactly the needed size is asked for;
      // BlockBytes still rounds it up.
      if (capacity < size || capacity > SIZE_MAX / 2 - sizeof(StringBox))
        capacity = size;
      const size_t bytes = BlockBytes(capacity);
      void* block = std::realloc(box, bytes);
      // A failed realloc leaves the old block in place, and fU.S still points to it, so the value
      // keeps its old text.
      if (!block)
        throw std::bad_alloc();
      fU.S = box = static_cast<StringBox*>(block);
      box->Capacity = bytes - sizeof(StringBox) - 1;
    }
    char* data = box->Data();
    // The tail moves before `with` is written, as a longer `with` would overwrite its start. Old
    // and new place may overlap, hence memmove.
    if (count != with.size())
      std::memmove(data + at + with.size(), data + at + count, kept - at);
    if (!with.empty())
      std::memcpy(data + at, with.data(), with.size());
    box->Size = size;
    data[size] = 0;
    box->Unlearn();
  }
  if (ascii)
    MarkAscii(*box);
}

void Value::AppendText(std::string_view tail, bool tailAscii) {
  if (fKind != ValueKind::String)
    *this = Value(ToString());
  StringBox* box = fU.S;
  // Written as a subtraction, which cannot wrap because Size never exceeds Capacity. A shared or
  // full text goes through ReplaceText, which copies or grows it.
  if (box->Refs == 1 && tail.size() <= box->Capacity - box->Size) {
    // The common case of a text grown in a loop; `tail` may be this text itself, which the copy
    // reads before the bytes it writes.
    const bool ascii = tailAscii && box->Shape == TextShape::Ascii;
    if (!tail.empty())
      std::memcpy(box->Data() + box->Size, tail.data(), tail.size());
    box->Size += tail.size();
    box->Data()[box->Size] = 0;
    box->Unlearn();
    if (ascii)
      MarkAscii(*box);
    return;
  }
  ReplaceText(box->Size, 0, tail, tailAscii);
}

// A value that is no array yields one shared empty list, so the reference is valid for any kind.
const std::vector<Value>& Value::Items() const {
  static const std::vector<Value> None;
  return fKind == ValueKind::Array ? fU.A->Items : None;
}

// A shared array is not copied first: the change shows through every value that refers to it. A
// value of another kind loses its content and becomes a new empty array.
std::vector<Value>& Value::MutableItems() {
  if (fKind != ValueKind::Array)
    *this = Array();
  return fU.A->Items;
}

namespace {

// Cuts control characters as well as blanks. The unsigned comparison keeps bytes from 128 up,
// which a signed char would make negative and so trim.
std::string_view TrimView(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ')
    s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ')
    s.remove_suffix(1);
  return s;
}

[[noreturn]] void NotANumber(std::string_view text, const char* type) {
  throw ScriptError("Could not convert \"" + std::string(text.substr(0, 64)) + "\" to " + type);
}

} // namespace

// `out` is written only on success. Tries plain digits, then hexadecimal, then a 64-bit integer,
// then a double, so the result is an Int whenever the text fits one.
bool ParseNumber(std::string_view text, Value& out) {
  // Most numbers read back from text are short plain decimals, which cannot overflow.
  if (!text.empty() && text.size() <= 18) {
    int64_t n = 0;
    size_t k = 0;
    // A character below "0" turns into a large unsigned value, so one comparison checks both ends
    // of the range.
    for (; k < text.size() && static_cast<unsigned char>(text[k] - '0') <= 9; ++k)
      n = n * 10 + (text[k] - '0');
    if (k == text.size()) {
      out = Value(n);
      return true;
    }
  }
  text = TrimView(text);
  if (text.empty())
    return false;
  std::string_view digits = text;
  bool negative = false;
  if (digits.front() == '-' || digits.front() == '+') {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  // Accepts "$FF" and "0xFF" as 255, with a sign in front too. A lone "$" falls through to the
  // decimal readers, which reject it.
  if (digits.size() > 1 && (digits[0] == '$' || (digits[0] == '0' && (digits[1] | 32) == 'x'))) {
    digits.remove_prefix(digits[0] == '$' ? 1 : 2);
    uint64_t u = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), u, 16);
    if (ec != std::errc() || end != digits.data() + digits.size())
      return false;
    // Negated while unsigned, where wrapping is defined: "-$10" gives -16, and sixteen F digits
    // give -1.
    out = Value(static_cast<int64_t>(negative ? 0 - u : u));
    return true;
  }
  int64_t i = 0;
  // from_chars takes a leading "-" but no "+", so the plus is skipped here and again for the
  // double.
  auto [end, ec] =
      std::from_chars(text.data() + (text.front() == '+'), text.data() + text.size(), i);
  // Whole numbers too large for 64 bits fail here and are read as a double below.
  if (ec == std::errc() && end == text.data() + text.size()) {
    out = Value(i);
    return true;
  }
  std::string copy(text.front() == '+' ? text.substr(1) : text);
  for (char& c : copy)
    if (c == ',')
      c = '.';
  double d = 0;
  auto [dend, dec] = std::from_chars(copy.data(), copy.data() + copy.size(), d);
  // The whole text must be used up: "1,5" gives 1.5, but "1,234,5" stops at its second separator
  // and is rejected.
  if (dec != std::errc() || dend != copy.data() + copy.size())
    return false;
  out = Value(d);
  return true;
}

std::string FormatDouble(double d) {
  if (std::isnan(d))
    return "NAN";
  if (std::isinf(d))
    return d > 0 ? "INF" : "-INF";
  // Whole numbers are written without fraction or exponent, so 3.0 gives "3"; the bound also keeps
  // the cast in range. Others get the shortest text that reads back as the same double.
  if (d == std::trunc(d) && std::fabs(d) < 1e15) {
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, static_cast<int64_t>(d));
    return std::string(buf, end);
  }
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
  return std::string(buf, end);
}

int64_t Value::ConvertToInt() const {
  switch (fKind) {
  case ValueKind::Empty:
  case ValueKind::Null:
    return 0;
  case ValueKind::Bool:
    return fU.B ? 1 : 0;
  case ValueKind::Int:
    return fU.I;
  case ValueKind::Double: {
    double d = fU.D;
    // Phrased as a negation so that NaN, which fails both comparisons, raises the error too. The
    // cast after it drops the fraction: -2.7 gives -2.
    if (!(d > -9.2e18 && d < 9.2e18))
      throw ScriptError("Number out of integer range");
    return static_cast<int64_t>(d);
  }
  case ValueKind::String: {
    Value n;
    if (!ParseNumber(fU.S->Text(), n))
      NotANumber(fU.S->Text(), "integer");
    // ParseNumber yields an Int or a Double, so this goes one level deeper at most; "2.7" gives 2.
    return n.ToInt();
  }
  case ValueKind::Array:
    throw ScriptError("An array is no integer");
  case ValueKind::Object:
    return static_cast<int64_t>(reinterpret_cast<intptr_t>(fU.P));
  }
  return 0;
}

double Value::ConvertToDouble() const {
  switch (fKind) {
  case ValueKind::Double:
    return fU.D;
  case ValueKind::String: {
    Value n;
    if (!ParseNumber(fU.S->Text(), n))
      NotANumber(fU.S->Text(), "number");
    return n.ToDouble();
  }
  default:
    // The remaining kinds go by way of ToInt, so an array raises its error here as well.
    return static_cast<double>(ToInt());
  }
}

bool Value::ConvertToBool() const {
  switch (fKind) {
  case ValueKind::Empty:
  case ValueKind::Null:
    return false;
  case ValueKind::Bool:
    return fU.B;
  case ValueKind::Int:
    return fU.I != 0;
  case ValueKind::Double:
    return fU.D != 0;
  case ValueKind::String: {
    std::string_view t = TrimView(fU.S->Text());
    // Setting bit 32 folds upper case to lower case, so "TRUE" and "True" both match.
    if (t.size() == 4 && (t[0] | 32) == 't' && (t[1] | 32) == 'r' && (t[2] | 32) == 'u' &&
        (t[3] | 32) == 'e')
      return true;
    if (t.size() == 5 && (t[0] | 32) == 'f' && (t[1] | 32) == 'a' && (t[2] | 32) == 'l' &&
        (t[3] | 32) == 's' && (t[4] | 32) == 'e')
      return false;
    if (t.empty())
      return false;
    Value n;
    if (!ParseNumber(t, n))
      NotANumber(fU.S->Text(), "boolean");
    return n.ToDouble() != 0;
  }
  case ValueKind::Array:
    return !fU.A->Items.empty();
  case ValueKind::Object:
    return fU.P != nullptr;
  }
  return false;
}

std::string Value::ToString() const {
  switch (fKind) {
  case ValueKind::Empty:
  case ValueKind::Null:
  case ValueKind::Array:
    return {};
  case ValueKind::Bool:
    return fU.B ? "True" : "False";
  case ValueKind::Int:
    return std::to_string(fU.I);
  case ValueKind::Double:
    return FormatDouble(fU.D);
  case ValueKind::String:
    return std::string(fU.S->Text());
  case ValueKind::Object:
    return std::to_string(reinterpret_cast<intptr_t>(fU.P));
  }
  return {};
}

namespace {

// A string meets a number: compare as numbers when the text is one, else as texts.
bool NumericPair(const Value& a, const Value& b, Value& na, Value& nb) {
  // Empty and Null count as 0 and an object as its address; an array has no number, which sends
  // the caller to comparing texts.
  auto numeric = [](const Value& v, Value& out) {
    if (v.IsString())
      return ParseNumber(v.RawString(), out);
    if (v.IsEmpty() || v.IsNull()) {
      out = Value(int64_t{0});
      return true;
    }
    if (v.IsArray())
      return false;
    out = v.IsObject() ? Value(v.ToInt()) : v;
    return true;
  };
  return numeric(a, na) && numeric(b, nb);
}

} // namespace

int CompareValues(const Value& a, const Value& b) {
  // Two texts compare by bytes even when both look like numbers: "10" comes before "9".
  if (a.IsString() && b.IsString()) {
    const int c = a.RawString().compare(b.RawString());
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  // Empty and Null count as the empty text against a string, not as 0.
  if ((a.IsString() && (b.IsEmpty() || b.IsNull())) ||
      (b.IsString() && (a.IsEmpty() || a.IsNull())))
    return a.ToString().compare(b.ToString()) < 0 ? -1 : (a.ToString() == b.ToString() ? 0 : 1);
  Value na, nb;
  // 5 against "10" compares as numbers, while 5 against "abc" compares "5" with "abc"; both give
  // -1.
  if (!NumericPair(a, b, na, nb)) {
    std::string sa = a.ToString(), sb = b.ToString();
    return sa < sb ? -1 : (sa == sb ? 0 : 1);
  }
  // Integers are compared without going through double, which cannot tell large neighbours such as
  // 2^53 and 2^53 + 1 apart.
  if (na.IsInt() && nb.IsInt())
    return na.RawInt() < nb.RawInt() ? -1 : (na.RawInt() == nb.RawInt() ? 0 : 1);
  if (na.Kind() == ValueKind::Bool || nb.Kind() == ValueKind::Bool || (na.IsInt() && nb.IsInt())) {
    int64_t x = na.ToInt(), y = nb.ToInt();
    return x < y ? -1 : (x == y ? 0 : 1);
  }
  double x = na.ToDouble(), y = nb.ToDouble();
  // With a NaN both tests fail and the result is 1, so it equals nothing.
  return x < y ? -1 : (x == y ? 0 : 1);
}

bool ValuesEqual(const Value& a, const Value& b) {
  if (a.IsString() && b.IsString())
    return TextsEqual(a, b);
  // The same instance is equal whatever class the values carry; two nils are equal only with the
  // same class.
  if (a.IsObject() && b.IsObject())
    return a.Instance() == b.Instance() && (a.Instance() || a.Class() == b.Class());
  // Arrays are equal by identity: two with the same elements differ unless both values refer to
  // one array.
  if (a.IsArray() || b.IsArray())
    return a.IsArray() && b.IsArray() && &a.Items() == &b.Items();
  // Null equals only Null and Empty. This must come before CompareValues, which would take Null as
  // equal to 0 and to the empty text.
  if (a.IsNull() || b.IsNull())
    return a.IsNull() == b.IsNull() || (a.IsEmpty() || b.IsEmpty());
  return CompareValues(a, b) == 0;
}

} // namespace qev::ext::script
