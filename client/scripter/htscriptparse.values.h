// The value model of the client's scripts: a tagged value (type code + payload) shared by the
// interpreter, the host registrations and the client's settings. Object references travel as
// handles of one process-wide handle table, so a value never holds a truncated pointer and a
// stale reference reads as nil instead of touching freed memory.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qev::client {

using TVarType = uint16_t;

// Type codes as scripts and hosts observe them.
constexpr TVarType varEmpty = 0;
constexpr TVarType varNull = 1;
constexpr TVarType varSmallint = 2;
constexpr TVarType varInteger = 3;
constexpr TVarType varSingle = 4;
constexpr TVarType varDouble = 5;
constexpr TVarType varCurrency = 6;
constexpr TVarType varDate = 7;
constexpr TVarType varOleStr = 8;
constexpr TVarType varExtended = 10;
constexpr TVarType varBoolean = 11;
constexpr TVarType varVariant = 12;
constexpr TVarType varUnknown = 13;
constexpr TVarType varShortInt = 16;
constexpr TVarType varByte = 17;
constexpr TVarType varWord = 18;
constexpr TVarType varLongWord = 19;
constexpr TVarType varInt64 = 20;
constexpr TVarType varUInt64 = 21;
constexpr TVarType varObject = 22;
constexpr TVarType varRange = 23;
constexpr TVarType varRecord = 36;
constexpr TVarType varString = 256; // 8-bit text
constexpr TVarType varNoType = 257;
constexpr TVarType varUString = 258;
constexpr TVarType varArray = 0x2000;
constexpr TVarType varBytes = varArray + varByte;

// A failed conversion or an arithmetic fault of the value model. The interpreter turns it into a
// script exception that a script's try/except can catch.
class EVariantError : public std::runtime_error {
public:
  explicit EVariantError(const std::string& message) : std::runtime_error(message) {}
};

// Root of every host object that scripts can reference.
class TObject {
public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject();
  virtual std::u16string ClassName() const { return u"TObject"; }
  // Names of the class and its ancestors, the class itself first, for "is" tests.
  virtual bool InheritsFrom(std::u16string_view className) const;
  // The handle under which scripts see this object (created on first use; never 0).
  uint32_t Handle() const;

private:
  mutable uint32_t fHandle = 0;
};

// Names compare without regard to the case of A to Z, as every name of the language does.
bool SameText(std::u16string_view a, std::u16string_view b);

// Handle of an object (0 for nil) and the live object of a handle (nil when it was freed).
uint32_t HandleOfObject(const TObject* object);
TObject* ObjectOfHandle(uint32_t handle);

class Variant;

struct VarArray;

// The shared, reference-counted storage of a text or an array. Copies of a value share it;
// a write to a shared one copies it first.
struct HeapCell {
  enum TKind : uint8_t { Text, Array };
  explicit HeapCell(TKind kind) : Kind(kind) {}
  virtual ~HeapCell() = default;
  std::atomic<int32_t> Refs{1};
  const TKind Kind;
  // Made once and shared for the process's life (the one-character texts): never counted, freed
  // or changed in place, so a scan that makes one per character writes no count to shared memory.
  // Its Refs stays above 1, which keeps every writer from taking it as its own.
  bool Lasting = false;
  char16_t Char = 0; // a lasting text's one character
  void Retain() {
    if (!Lasting)
      Refs.fetch_add(1, std::memory_order_relaxed);
  }
};

class Variant {
public:
  Variant() = default;
  Variant(const Variant& other) : fType(other.fType), fHasCell(other.fHasCell), fInt(other.fInt) {
    if (fHasCell)
      fCell->Retain();
  }
  Variant(Variant&& other) noexcept
      : fType(other.fType), fHasCell(other.fHasCell), fInt(other.fInt) {
    other.fType = varEmpty;
    other.fHasCell = false;
    other.fInt = 0;
  }
  Variant& operator=(const Variant& other) {
    if (this != &other) {
      if (other.fHasCell)
        other.fCell->Retain();
      DropCell();
      fType = other.fType;
      fHasCell = other.fHasCell;
      fInt = other.fInt;
    }
    return *this;
  }
  Variant& operator=(Variant&& other) noexcept {
    if (this != &other) {
      DropCell();
      fType = other.fType;
      fHasCell = other.fHasCell;
      fInt = other.fInt;
      other.fType = varEmpty;
      other.fHasCell = false;
      other.fInt = 0;
    }
    return *this;
  }
  ~Variant() { DropCell(); }
  Variant(int32_t value) { SetInt(varInteger, value); }
  Variant(int64_t value) { SetInt(varInt64, value); }
  Variant(double value) { SetDouble(varDouble, value); }
  Variant(bool value) : fType(varBoolean) { fInt = value ? 1 : 0; }
  Variant(std::u16string text) { SetString(varUString, std::move(text)); }
  Variant(const char16_t* text) { SetString(varUString, text); }

  static Variant Null();
  static Variant OfInt(TVarType type, int64_t value);
  static Variant OfDouble(TVarType type, double value);
  static Variant OfString(TVarType type, std::u16string text);
  // A text of one character (one shared, unchanging text for each of the first 256).
  static Variant OfChar(char16_t c);
  // A text of two texts joined (within MaxTextLength), made in one piece.
  static Variant OfJoinedTexts(std::u16string_view left, std::u16string_view right);
  static Variant OfObject(const TObject* object);
  static Variant OfHandle(uint32_t handle);
  static Variant OfRange(int32_t low, int32_t high);
  static Variant OfArray(VarArray array);
  static Variant OfCurrency(double value);

  TVarType Type() const { return fType; }
  bool IsEmpty() const { return fType == varEmpty; }
  bool IsNull() const { return fType == varNull; }
  bool IsEmptyOrNull() const { return fType <= varNull; }
  // Whether the value shares a text's or an array's storage.
  bool HoldsCell() const { return fHasCell; }
  // Exchanges two values where they are, bytes for bytes: a value holds nothing that refers to
  // its own place, so nothing is counted or let go.
  void SwapWith(Variant& other) noexcept {
    unsigned char mine[sizeof(Variant)];
    std::memcpy(mine, static_cast<const void*>(this), sizeof mine);
    std::memcpy(static_cast<void*>(this), static_cast<const void*>(&other), sizeof mine);
    std::memcpy(static_cast<void*>(&other), mine, sizeof mine);
  }
  // Takes the type and payload of a value when neither holds a cell (the caller checked):
  // nothing to count or let go.
  void AssignPlain(const Variant& other) {
    fType = other.fType;
    fInt = other.fInt;
  }
  bool IsString() const { return fType == varUString || fType == varString || fType == varOleStr; }
  bool IsArray() const { return (fType & varArray) != 0; }
  bool IsObject() const { return fType == varObject; }
  bool IsOrdinal() const;
  bool IsFloat() const;

  // Raw payloads; the caller has checked the type.
  int64_t RawInt() const { return fInt; }
  // A new payload for a whole number or Boolean, which keeps its type (the caller checked it).
  void SetRawInt(int64_t value) { fInt = value; }
  double RawDouble() const { return fDouble; }
  void SetRawDouble(double value) { fDouble = value; } // of a value that holds a double
  // The character of a lasting one-character text (Variant::OfChar), -1 for any other value: two
  // of them compare without a look at their texts.
  int LastingChar() const { return fHasCell && fCell->Lasting ? fCell->Char : -1; }
  // Makes this value c as a one-character text, as OfChar(c) would, when that text is a lasting
  // one already made and this value holds no cell other than a lasting text (which is let go of
  // by forgetting it); false, and nothing done, otherwise. A scan of a text takes its characters
  // this way without a call.
  bool TakeLastingChar(char16_t c) {
    if (c >= 256 || (fHasCell && !fCell->Lasting))
      return false;
    HeapCell* cell = fLastingChars[c].load(std::memory_order_acquire);
    if (!cell)
      return false;
    fType = varUString;
    fCell = cell;
    fHasCell = true;
    return true;
  }
  // The text or the array held (an empty one for any other value).
  const std::u16string& RawString() const;
  const VarArray& RawArray() const;
  VarArray& MutableArray();        // copies a shared array first
  std::u16string& MutableString(); // copies a shared text first
  // Appends to a text that this value alone holds; false (nothing done) for any other value.
  bool AppendToOwnText(const std::u16string& tail);
  uint32_t RawHandle() const { return static_cast<uint32_t>(fInt); }
  int32_t RangeLow() const { return static_cast<int32_t>(fInt >> 32); }
  int32_t RangeHigh() const { return static_cast<int32_t>(fInt & 0xffffffff); }
  // The low 32 bits of the payload, as object comparisons see every value.
  uint32_t Payload32() const;

  void Clear() {
    DropCell();
    fType = varEmpty;
    fInt = 0;
  }
  void SetInt(TVarType type, int64_t value) {
    DropCell();
    fType = type;
    fInt = value;
  }
  void SetDouble(TVarType type, double value) {
    DropCell();
    fType = type;
    fDouble = value;
  }
  void SetBool(bool value) { SetInt(varBoolean, value ? 1 : 0); }
  void SetString(TVarType type, std::u16string text);
  void Retype(TVarType type) { fType = type; }

  // Conversions of the value model (they throw EVariantError when the value cannot convert).
  int32_t AsInteger() const;
  int64_t AsInt64() const;
  uint64_t AsUInt64() const;
  double AsDouble() const;
  bool AsBoolean() const;
  std::u16string AsString() const; // null fails
  std::u16string ToText() const;   // lenient: null and unassigned give ""
  TObject* AsObject() const;       // nil for unassigned, null and stale handles

  bool operator==(const Variant&) const = delete;

private:
  // Only the test stays inline where values are written: numbers hold no cell.
  void DropCell() {
    if (fHasCell)
      ReleaseCell();
  }
  void ReleaseCell();
  void SetCell(TVarType type, HeapCell* cell) {
    DropCell();
    fType = type;
    fCell = cell;
    fHasCell = true;
  }
  bool SharedCell() const { return fCell->Refs.load(std::memory_order_acquire) > 1; }
  // MutableArray's and MutableString's way for a value that does not hold its own already.
  VarArray& MakeOwnArray();
  std::u16string& MakeOwnString();
  friend struct ArrayCell;
  static const std::u16string& EmptyText();
  static const VarArray& EmptyArray();

  friend class TTextBatch;
  // The lasting one-character texts made so far, by character (see OfChar).
  static std::atomic<HeapCell*> fLastingChars[256];

  TVarType fType = varEmpty;
  bool fHasCell = false; // the payload is a HeapCell: a TextCell or an ArrayCell
  union {
    int64_t fInt = 0;
    double fDouble;
    HeapCell* fCell;
  };
};

// A variant array: elements from Low upward, converted to ElementType when assigned.
struct VarArray {
  int32_t Low = 0;
  TVarType ElementType = varVariant;
  // How many arrays deep the elements go (1: no element is an array). Bounded, because freeing
  // and comparing nested arrays recurses.
  int32_t Depth = 1;
  std::vector<Variant> Items;
  int32_t High() const { return Low + static_cast<int32_t>(Items.size()) - 1; }
};

// The storage of a text. A cell freed last is kept (with its characters' storage, when small) for
// the thread's next text.
struct TextCellBlock;
struct TextCell final : HeapCell {
  TextCell() : HeapCell(HeapCell::Text) {}
  explicit TextCell(std::u16string_view text) : HeapCell(HeapCell::Text), Text(text) {}
  std::u16string Text;
  // The block of storage this cell was made in with others (TTextBatch); nil for a cell of its
  // own.
  TextCellBlock* Block = nullptr;
  static void operator delete(TextCell* cell, std::destroying_delete_t);
};

// Makes many texts at once (the pieces of a split text): their cells share one block of storage,
// taken and given back in one call each, instead of a call of the allocator for every text. The
// block goes when its last text and the batch have gone. Beyond `count` texts, each text gets a
// cell of its own.
class TTextBatch {
public:
  explicit TTextBatch(size_t count);
  ~TTextBatch();
  TTextBatch(const TTextBatch&) = delete;
  TTextBatch& operator=(const TTextBatch&) = delete;

  Variant Make(TVarType type, std::u16string_view text);

private:
  TextCellBlock* fBlock = nullptr;
  size_t fCount = 0;
  size_t fUsed = 0;
};

struct ArrayCell final : HeapCell {
  explicit ArrayCell(VarArray array) : HeapCell(HeapCell::Array), Array(std::move(array)) {}
  ArrayCell(const ArrayCell&) = delete;
  ArrayCell& operator=(const ArrayCell&) = delete;
  ~ArrayCell() override;
  VarArray Array;
};

// Read where they are: the evaluation's commonest look at a value.
inline const std::u16string& Variant::RawString() const {
  if (fHasCell && fCell->Kind == HeapCell::Text) [[likely]]
    return static_cast<const TextCell*>(fCell)->Text;
  return EmptyText();
}

inline const VarArray& Variant::RawArray() const {
  if (fHasCell && fCell->Kind == HeapCell::Array) [[likely]]
    return static_cast<const ArrayCell*>(fCell)->Array;
  return EmptyArray();
}

// Written where they are, element by element in a loop: a value that holds the only reference is
// told inline.
inline VarArray& Variant::MutableArray() {
  if (fHasCell && fCell->Kind == HeapCell::Array && !SharedCell()) [[likely]]
    return static_cast<ArrayCell*>(fCell)->Array;
  return MakeOwnArray();
}

inline std::u16string& Variant::MutableString() {
  if (fHasCell && fCell->Kind == HeapCell::Text && !SharedCell()) [[likely]]
    return static_cast<TextCell*>(fCell)->Text;
  return MakeOwnString();
}

constexpr int32_t MaxArrayNesting = 1000;
// Longest text a script can build (characters); longer ones are a script error, not an
// exhausted host.
constexpr size_t MaxTextLength = size_t{1} << 26;
// Joins two texts within that bound.
std::u16string JoinTexts(const std::u16string& left, const std::u16string& right);
// Depth of a value as an element: 0 for a non-array. Raises EVariantError past the bound when
// the value would become an element of an array.
int32_t NestingAsElement(const Variant& value);

// Name of a type code as messages print it ("Integer", "array of String", ...).
std::u16string TypeCodeName(TVarType type);
// Declared type code of a type name ("integer" 3, "string" 258, unknown names 22, "" 13).
TVarType DataTypeFromName(std::u16string_view lowerName);

// The double nearest to a decimal text of digits with an optional "." fraction and "e" exponent
// (no sign, no blanks): the one conversion behind literals, StrToFloat and the value model, so a
// literal and the same text converted at run time are the same number. Past the range of
// doubles the result is infinity or zero; false when the text is not of that form.
bool DecimalToDouble(std::string_view text, double& out);
// The integer a text holds in the forms StrToInt accepts: leading blanks, an optional sign, then
// decimal digits or "$" and hexadecimal digits (up to 32 bits, read as two's complement); nothing
// after them. False for anything else or a decimal value outside 32 bits.
bool TextToInteger32(std::u16string_view text, int32_t& out);
// The same, with the conversion error ("'5.5' is not a valid integer value") for anything else.
int32_t StrToInt(std::u16string_view text);
// The number a text holds in the forms StrToFloat accepts: blanks around, a sign, decimal digits
// with "." as the decimal point and an exponent; no thousands separators, no hexadecimal.
bool TextToFloat(std::u16string_view text, double& out);
// The lenient text-to-number rule of the operators: what cannot be read is 0.
double TextToNumber(std::u16string_view text);
// Decimal text of a float as the client prints numbers (15 significant digits, "." separator).
std::u16string FloatToText(double value);
std::u16string IntToText(int64_t value);

// Rounding of the value model: halves go to the even neighbour.
int64_t RoundHalfEven(double value);
// Whether a whole number held in a double is a 32-bit integer (NaN is not).
inline bool FitsInteger32(double whole) {
  return whole >= -2147483648.0 && whole < 2147483648.0;
}

// General operations of the value model on any pair of values.
enum class TVarOp : uint8_t { Add, Sub, Mul, Div, IntDiv, Mod, And, Or, Xor, Shl, Shr };
Variant VarBinary(TVarOp op, const Variant& left, const Variant& right);
Variant VarNegate(const Variant& value);
Variant VarNot(const Variant& value);
bool VarEquals(const Variant& left, const Variant& right);
// -1, 0 or 1; unordered pairs (null against a value) give 2.
int VarCompare(const Variant& left, const Variant& right);

// Currency values (htscriptparse.currency.cpp), held as ten-thousandths in 64 bits. A value as a
// currency: integers and plain decimal texts exactly, other numbers rounded halves to even; one
// beyond the range is a range error.
Variant CurrencyOf(const Variant& value);
// + - * / where either number is a currency: the other becomes one and the result is exact to
// the fourth decimal (halves to even); false for other operands and operators.
bool CurrencyArithmetic(TVarOp op, const Variant& left, const Variant& right, Variant& out);
// The order of two numbers one of which is a currency, compared as currencies; false when they
// are not such a pair (or the other number lies beyond the currencies).
bool CurrencyCompare(const Variant& left, const Variant& right, int& out);
// The whole number nearest a currency's ten-thousandths, halves to even.
int64_t CurrencyWhole(int64_t units);
Variant CurrencyNegated(const Variant& currency);

// Converts a value to the declared type code of a variable (the assignment rule).
Variant ConvertToDeclared(const Variant& value, TVarType declared);
// Converts a value to the type of a routine's parameter (the argument rule).
Variant ConvertForParameter(const Variant& value, TVarType declared);
// Whether a parameter of the declared type takes the value as it is (the argument rule).
bool ParameterKeeps(const Variant& value, TVarType declared);
// The zero value of a declared type (empty for types without one).
Variant ZeroOfType(TVarType declared, bool parameterRule);

} // namespace qev::client
