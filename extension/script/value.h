// The values that algorithm scripts compute with and that cross to the host's call handlers: a
// small tagged variant with reference-counted strings, arrays and engine-owned objects. Counts are
// not atomic: a value never leaves the engine (and so the thread) that made it.
#pragma once

#include <cassert>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#if defined(__GNUC__) || defined(__clang__)
#define QEV_SCRIPT_ALWAYS_INLINE [[gnu::always_inline]]
#else
#define QEV_SCRIPT_ALWAYS_INLINE
#endif

namespace qev::ext::script {

class ClassDef;
class Value;

enum class ValueKind : uint8_t { Empty, Null, Bool, Int, Double, String, Array, Object };

// What the character functions learned of a text (scripttext.h): whether it is plain ASCII,
// valid UTF-8, malformed or too long to learn, its characters, and where every CharMarkStep-th
// character starts. Found on first need, or known from how the text was made, and forgotten when
// the text changes (ReplaceText, AppendText).
enum class TextShape : uint8_t { Unknown, Ascii, Utf8, Malformed, Long };

// A text value's storage: the counts, what was learned of its characters and the bytes (followed
// by a zero) in one block, so that a text costs one allocation. Made and freed only through its
// own functions, which use malloc and realloc, so that a text that grows may grow where it is.
struct StringBox {
  int32_t Refs;
  mutable uint32_t Chars;
  mutable TextShape Shape;
  // Owned (new[]); null when none were made.
  mutable uint32_t* Marks;
  size_t Size;
  size_t Capacity; // bytes that fit before the closing zero

  char* Data() { return reinterpret_cast<char*>(this + 1); }
  const char* Data() const { return reinterpret_cast<const char*>(this + 1); }
  std::string_view Text() const { return {Data(), Size}; }

  // A block with one reference holding `text`, with room for `capacity` bytes (at least its size).
  static StringBox* Make(std::string_view text, size_t capacity = 0);
  static void Destroy(StringBox* box);
  // Forgets what was learned of the characters: the text is about to change.
  void Unlearn() {
    Shape = TextShape::Unknown;
    if (Marks) {
      delete[] Marks;
      Marks = nullptr;
    }
  }
};

struct ArrayBox {
  int32_t Refs = 1;
  std::vector<Value> Items;
};

// Base of objects that the engine owns for a script (string lists, lists, and host objects that a
// script creates and the host hands over); freed when the last value referring to it goes.
class ManagedObject {
public:
  virtual ~ManagedObject() = default;
  int32_t fRefs = 0;
};

class Value {
public:
  Value() = default;
  Value(bool b) : fKind(ValueKind::Bool) { fU.B = b; }
  Value(int i) : fKind(ValueKind::Int) { fU.I = i; }
  Value(int64_t i) : fKind(ValueKind::Int) { fU.I = i; }
  Value(double d) : fKind(ValueKind::Double) { fU.D = d; }
  Value(std::string_view s);
  Value(const char* s) : Value(std::string_view(s)) {}
  Value(const std::string& s) : Value(std::string_view(s)) {}

  static Value Null() {
    Value v;
    v.fKind = ValueKind::Null;
    return v;
  }
  static Value Array(std::vector<Value> items = {});
  // A text known to hold only ASCII characters (a number written out, a part of an ASCII text):
  // reading it by position needs no look at its bytes first.
  static Value AsciiText(std::string_view s);
  // Two texts joined, in one allocation; `ascii` when both are known to be ASCII.
  static Value Joined(std::string_view head, std::string_view tail, bool ascii);
  // A host object: the host keeps owning it.
  static Value Object(void* instance, const ClassDef* cls);
  // An object that the engine owns from now on.
  static Value Managed(ManagedObject* object, const ClassDef* cls);

  Value(const Value& other)
      : fKind(other.fKind), fHeap(other.fHeap), fClassLow(other.fClassLow),
        fClassHigh(other.fClassHigh), fU(other.fU) {
    Retain();
  }
  Value(Value&& other) noexcept
      : fKind(other.fKind), fHeap(other.fHeap), fClassLow(other.fClassLow),
        fClassHigh(other.fClassHigh), fU(other.fU) {
    other.fKind = ValueKind::Empty;
    other.fHeap = false;
  }
  // Always inline: the interpreter's loop copies values in most of its instructions, and a
  // compiler that finds the loop large would otherwise call out for it.
  QEV_SCRIPT_ALWAYS_INLINE Value& operator=(const Value& other) {
    // Two values without counted references (numbers, booleans, empties) are copied as they lie,
    // with nothing to retain or release: the instructions of numeric loops do little else.
    if (!(fHeap | other.fHeap)) {
      CopyBits(other);
      return *this;
    }
    if (this != &other) {
      other.Retain();
      Release();
      fKind = other.fKind;
      fHeap = other.fHeap;
      fU = other.fU;
      fClassLow = other.fClassLow;
      fClassHigh = other.fClassHigh;
    }
    return *this;
  }
  QEV_SCRIPT_ALWAYS_INLINE Value& operator=(Value&& other) noexcept {
    if (this != &other) {
      Release();
      CopyBits(other);
      other.fKind = ValueKind::Empty;
      other.fHeap = false;
    }
    return *this;
  }
  ~Value() { Release(); }

  ValueKind Kind() const { return fKind; }
  bool IsEmpty() const { return fKind == ValueKind::Empty; }
  bool IsNull() const { return fKind == ValueKind::Null; }
  bool IsInt() const { return fKind == ValueKind::Int; }
  bool IsString() const { return fKind == ValueKind::String; }
  bool IsArray() const { return fKind == ValueKind::Array; }
  bool IsObject() const { return fKind == ValueKind::Object; }
  bool IsNumber() const {
    return fKind == ValueKind::Int || fKind == ValueKind::Double || fKind == ValueKind::Bool;
  }

  // Conversions as scripts see them; a text that is no number raises a ScriptError.
  int64_t ToInt() const { return fKind == ValueKind::Int ? fU.I : ConvertToInt(); }
  double ToDouble() const { return fKind == ValueKind::Double ? fU.D : ConvertToDouble(); }
  bool ToBool() const { return fKind == ValueKind::Bool ? fU.B : ConvertToBool(); }
  std::string ToString() const;

  // Direct access where the kind is known.
  int64_t RawInt() const { return fU.I; }
  double RawDouble() const { return fU.D; }
  bool RawBool() const { return fU.B; }
  std::string_view RawString() const { return fU.S->Text(); }
  const StringBox& RawBox() const { return *fU.S; }
  // True when the value is a text known to hold only ASCII characters.
  bool IsAsciiText() const { return fKind == ValueKind::String && fU.S->Shape == TextShape::Ascii; }
  // In-place changes of a text (a value of another kind is made its text first): `count` bytes
  // from byte `at` replaced by `with`, which may view this text itself. A shared text is copied
  // first. `withAscii` when `with` is known to be ASCII: an ASCII text then stays known as one;
  // anything else learned of its characters is dropped.
  void ReplaceText(size_t at, size_t count, std::string_view with, bool withAscii = false);
  void AppendText(std::string_view tail, bool tailAscii = false);
  // The elements of a value known to be an array, without the kind check.
  std::vector<Value>& RawItems() const { return fU.A->Items; }
  const std::vector<Value>& Items() const;
  std::vector<Value>& MutableItems();
  // Objects: the instance (null for nil and for static classes) and its class.
  void* Instance() const { return fKind == ValueKind::Object ? fU.P : nullptr; }
  const ClassDef* Class() const {
    if (fKind != ValueKind::Object)
      return nullptr;
    return reinterpret_cast<const ClassDef*>(static_cast<uintptr_t>(fClassLow) |
                                             (static_cast<uintptr_t>(fClassHigh) << 16));
  }
  bool IsManaged() const { return fKind == ValueKind::Object && fHeap; }
  // Both hold a reference to the same text, array or engine-owned object.
  bool SharesWith(const Value& other) const {
    if (!fHeap || !other.fHeap || fKind != other.fKind)
      return false;
    return fKind == ValueKind::String  ? fU.S == other.fU.S
           : fKind == ValueKind::Array ? fU.A == other.fU.A
                                       : fU.P == other.fU.P;
  }

  // Another value holds a reference to the same text, array or engine-owned object: a change in
  // place would show through it.
  bool IsShared() const {
    if (!fHeap)
      return false;
    return fKind == ValueKind::String  ? fU.S->Refs > 1
           : fKind == ValueKind::Array ? fU.A->Refs > 1
                                       : static_cast<const ManagedObject*>(fU.P)->fRefs > 1;
  }

  // The two lie alike bit for bit: the same number, or a reference to the same text, array or
  // object (an assignment of one to the other then changes nothing).
  bool SameBits(const Value& other) const {
    return std::memcmp(static_cast<const void*>(this), static_cast<const void*>(&other),
                       sizeof(Value)) == 0;
  }

  // Fast stores for the interpreter.
  QEV_SCRIPT_ALWAYS_INLINE void SetInt(int64_t i) {
    if (fKind != ValueKind::Int) {
      Release();
      SetPlainKind(ValueKind::Int);
    }
    fU.I = i;
  }
  QEV_SCRIPT_ALWAYS_INLINE void SetDouble(double d) {
    if (IsHeap())
      Release();
    SetPlainKind(ValueKind::Double);
    fU.D = d;
  }
  QEV_SCRIPT_ALWAYS_INLINE void SetBool(bool b) {
    if (IsHeap())
      Release();
    SetPlainKind(ValueKind::Bool);
    fU.B = b;
  }
  // Back to empty, without the copying of an assignment.
  void SetEmpty() {
    Release();
    fKind = ValueKind::Empty;
  }

private:
  // True when the value holds a counted reference (text, array or engine-owned object).
  bool IsHeap() const { return fHeap; }
  // The test stays inline in the interpreter's loop even where the compiler finds it too large to
  // inline the counting as well.
  QEV_SCRIPT_ALWAYS_INLINE void Retain() const {
    if (fHeap)
      RetainHeld();
  }
  // The kind of a value without a counted reference, with the flag and class bits cleared in one
  // store of their eight bytes.
  QEV_SCRIPT_ALWAYS_INLINE void SetPlainKind(ValueKind kind) {
    struct Head {
      ValueKind kind;
      bool heap;
      uint16_t low;
      uint32_t high;
    };
    static_assert(sizeof(Head) == sizeof(Value) - sizeof(fU));
    const Head head{kind, false, 0, 0};
    std::memcpy(static_cast<void*>(this), &head, sizeof head);
  }
  // In two halves of eight bytes, each read whole from the one store that last wrote it (a number
  // just computed is stored as its kind and its bits): a single sixteen-byte read of a value
  // written in two halves cannot take its data from those stores on the way and waits for both to
  // reach the cache, which made copies of fresh results (moves, arguments, returned values) the
  // slowest step of a computation.
  QEV_SCRIPT_ALWAYS_INLINE void CopyBits(const Value& other) {
    uint64_t head, payload;
    std::memcpy(&head, static_cast<const void*>(&other), sizeof head);
    std::memcpy(&payload, reinterpret_cast<const char*>(&other) + sizeof head, sizeof payload);
#if defined(__GNUC__) || defined(__clang__)
    // Keeps the compiler from joining the halves into one sixteen-byte copy again.
    asm("" : "+r"(head), "+r"(payload));
#endif
    std::memcpy(static_cast<void*>(this), &head, sizeof head);
    std::memcpy(reinterpret_cast<char*>(this) + sizeof head, &payload, sizeof payload);
  }
  void RetainHeld() const {
    if (fKind == ValueKind::String)
      ++fU.S->Refs;
    else if (fKind == ValueKind::Array)
      ++fU.A->Refs;
    else
      ++static_cast<ManagedObject*>(fU.P)->fRefs;
  }
  int64_t ConvertToInt() const;
  double ConvertToDouble() const;
  bool ConvertToBool() const;
  // The count drops here; freeing, which is rare, happens out of line.
  QEV_SCRIPT_ALWAYS_INLINE void Release() {
    if (fHeap)
      ReleaseHeld();
  }
  void ReleaseHeld() {
    if (fKind == ValueKind::String  ? --fU.S->Refs == 0
        : fKind == ValueKind::Array ? --fU.A->Refs == 0
                                    : --static_cast<ManagedObject*>(fU.P)->fRefs == 0)
      Free();
    fKind = ValueKind::Empty;
    fHeap = false;
  }
  void Free();

  void SetClass(const ClassDef* cls) {
    auto bits = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(cls));
    assert(bits >> 48 == 0);
    fClassLow = static_cast<uint16_t>(bits);
    fClassHigh = static_cast<uint32_t>(bits >> 16);
  }

  // A value fits in sixteen bytes (arrays and the interpreter's slots are made of them): the
  // class of an object sits in the six bytes beside the kind, since user-space addresses of the
  // platforms the extension runs on (x86-64, 32-bit Windows) fit in 48 bits.
  ValueKind fKind = ValueKind::Empty;
  bool fHeap = false;
  uint16_t fClassLow = 0;
  uint32_t fClassHigh = 0;
  union {
    bool B;
    int64_t I;
    double D;
    StringBox* S;
    ArrayBox* A;
    void* P;
  } fU{};
};

// Script-visible operations shared by the interpreter and the library.
bool ValuesEqual(const Value& a, const Value& b);
// Two string values: the same text (a shared text is equal to itself without a look).
inline bool TextsEqual(const Value& a, const Value& b) {
  const StringBox& x = a.RawBox();
  const StringBox& y = b.RawBox();
  if (&x == &y)
    return true;
  // The first byte tells most texts apart, and characters are one byte long; the closing zero
  // makes the first byte of an empty text a byte to compare too.
  if (x.Size != y.Size || x.Data()[0] != y.Data()[0])
    return false;
  return x.Size <= 1 || std::memcmp(x.Data() + 1, y.Data() + 1, x.Size - 1) == 0;
}
// Negative, zero or positive; strings compare by bytes, everything else as numbers.
int CompareValues(const Value& a, const Value& b);
std::string FormatDouble(double d);
// Parses a whole text as a number ("." or "," as decimal separator); false when it is none.
bool ParseNumber(std::string_view text, Value& out);

} // namespace qev::ext::script
