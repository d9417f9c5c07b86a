// Conversions, the handle table and the general operations of script values.
#include "client/scripter/htscriptparse.values.h"

#include "client/scripter/htscriptparse.varcodes.h"
#include "common/asciicase.h"
#include "common/utf.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>
#include <mutex>
#include <new>
#include <optional>
#include <unordered_map>

namespace qev::client {

namespace {

// Handles are never reused, so a reference to a freed object stays dead.
struct HandleTable {
  std::mutex Lock;
  std::unordered_map<uint32_t, TObject*> Objects;
  uint32_t Next = 1;
  // How many objects have left the table: an object found under an older count may be gone.
  std::atomic<uint64_t> Removals{0};
};

// The object a thread found last, and the table's removal count then: a script calls one object's
// members many times in a row, and finds it again without the table's lock. Only objects found
// are kept (a handle not yet given out may name an object later).
struct LastFound {
  uint32_t Handle = 0;
  TObject* Object = nullptr;
  uint64_t Removals = 0;
};
thread_local LastFound tLastFound;

HandleTable& Handles() {
  static HandleTable* table = new HandleTable; // lives until the process ends
  return *table;
}

[[noreturn]] void CannotConvert(TVarType from, const char* to) {
  throw EVariantError("Could not convert variant of type (" +
                      common::Utf16ToUtf8(TypeCodeName(from)) + ") into type (" + to + ")");
}

[[noreturn]] void RangeError() {
  throw EVariantError("Range check error");
}

bool IsIntCode(TVarType t) {
  return t == varSmallint || t == varInteger || (t >= varShortInt && t <= varUInt64) ||
         t == varBoolean;
}

// A text that is a whole decimal number (blanks around, a sign, digits) read exactly, without the
// rounding a double would bring past 2^53. Not such a text, or one past 64 bits: nullopt, and
// `tooLarge` tells which.
std::optional<uint64_t> WholeMagnitudeOfText(std::u16string_view text, bool& negative,
                                             bool& tooLarge) {
  tooLarge = false;
  size_t i = 0, end = text.size();
  while (i < end && (text[i] == u' ' || text[i] == u'\t'))
    ++i;
  while (end > i && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
    --end;
  negative = i < end && text[i] == u'-';
  if (i < end && (text[i] == u'-' || text[i] == u'+'))
    ++i;
  if (i == end)
    return std::nullopt;
  uint64_t value = 0;
  bool overflow = false;
  for (; i < end; ++i) {
    if (text[i] < u'0' || text[i] > u'9')
      return std::nullopt;
    const auto digit = static_cast<uint64_t>(text[i] - u'0');
    overflow = overflow || value > (UINT64_MAX - digit) / 10;
    value = value * 10 + digit;
  }
  tooLarge = overflow;
  if (overflow)
    return std::nullopt;
  return value;
}

// The same as a 64-bit integer; nullopt also for a whole number past 64 bits (`tooLarge`).
std::optional<int64_t> WholeOfText(std::u16string_view text, bool& tooLarge) {
  bool negative = false;
  const std::optional<uint64_t> magnitude = WholeMagnitudeOfText(text, negative, tooLarge);
  if (!magnitude)
    return std::nullopt;
  tooLarge = *magnitude > (negative ? uint64_t{1} << 63 : uint64_t{INT64_MAX});
  if (tooLarge)
    return std::nullopt;
  return negative ? static_cast<int64_t>(0 - *magnitude) : static_cast<int64_t>(*magnitude);
}

// Strict reading of a number from text, as conversions of the value model need it: blanks around,
// a sign, digits, a "." or "," fraction and an exponent; anything else fails.
bool ParseStrictNumber(std::u16string_view text, double& out) {
  std::string ascii;
  size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || text[i] == u'\t'))
    ++i;
  size_t end = text.size();
  while (end > i && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
    --end;
  if (i == end)
    return false;
  for (; i < end; ++i) {
    char16_t c = text[i];
    if (c > 127)
      return false;
    ascii.push_back(c == u',' ? '.' : static_cast<char>(c));
  }
  if (ascii[0] == '$') {
    if (ascii.size() == 1 || ascii.size() > 17)
      return false;
    uint64_t v = 0;
    for (size_t k = 1; k < ascii.size(); ++k) {
      char c = ascii[k];
      int d = (c >= '0' && c <= '9')   ? c - '0'
              : (c >= 'a' && c <= 'f') ? c - 'a' + 10
              : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                       : -1;
      if (d < 0)
        return false;
      v = v * 16 + static_cast<uint64_t>(d);
    }
    out = static_cast<double>(static_cast<int64_t>(v));
    return true;
  }
  const bool negative = ascii[0] == '-';
  const std::string_view digits =
      std::string_view(ascii).substr(ascii[0] == '-' || ascii[0] == '+' ? 1 : 0);
  if (!DecimalToDouble(digits, out))
    return false;
  out = negative ? -out : out;
  return true;
}

int64_t CheckedRoundToInt64(double d) {
  if (std::isnan(d) || d >= 9223372036854775808.0 || d < -9223372036854775808.0)
    RangeError();
  return RoundHalfEven(d);
}

Variant NormalizeInt(int64_t v) {
  if (v >= INT32_MIN && v <= INT32_MAX)
    return Variant::OfInt(varInteger, v);
  return Variant::OfInt(varInt64, v);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Objects and handles

TObject::~TObject() {
  if (fHandle == 0)
    return;
  auto& table = Handles();
  std::lock_guard guard(table.Lock);
  table.Objects.erase(fHandle);
  table.Removals.fetch_add(1, std::memory_order_release);
}

bool SameText(std::u16string_view a, std::u16string_view b) {
  return common::SameTextAscii(a, b);
}

bool TObject::InheritsFrom(std::u16string_view className) const {
  return SameText(ClassName(), className) || SameText(className, u"TObject");
}

uint32_t TObject::Handle() const {
  if (fHandle != 0)
    return fHandle;
  auto& table = Handles();
  std::lock_guard guard(table.Lock);
  if (table.Next == 0)
    table.Next = 1;
  fHandle = table.Next++;
  table.Objects[fHandle] = const_cast<TObject*>(this);
  return fHandle;
}

uint32_t HandleOfObject(const TObject* object) {
  return object ? object->Handle() : 0;
}

TObject* ObjectOfHandle(uint32_t handle) {
  if (handle == 0)
    return nullptr;
  auto& table = Handles();
  LastFound& last = tLastFound;
  if (last.Handle == handle && last.Removals == table.Removals.load(std::memory_order_acquire))
    return last.Object;
  std::lock_guard guard(table.Lock);
  auto it = table.Objects.find(handle);
  if (it == table.Objects.end())
    return nullptr;
  last = {handle, it->second, table.Removals.load(std::memory_order_relaxed)};
  return it->second;
}

// ---------------------------------------------------------------------------------------------
// Variant

namespace {

// A script's loop makes and drops a few texts per step, each a cell and most often a block of
// characters: the allocator's calls for them cost about as much as the text routines themselves.
// So each thread keeps the text cells it freed last (with their character storage, when that is
// small) and makes its next texts in them. A thread's cells are freed when it ends; cells freed
// after that (by objects that outlive the thread's own storage) go back to the allocator.
constexpr int KeptCellCount = 32;
constexpr size_t KeptTextCapacity = 64;

thread_local TextCell* tKeptCells[KeptCellCount];
thread_local int tKeptCellCount = 0;
thread_local bool tKeptCellsClosed = false;

struct TKeptCellsRelease {
  ~TKeptCellsRelease();
  bool Armed = false;
};
thread_local TKeptCellsRelease tKeptCellsRelease;

TKeptCellsRelease::~TKeptCellsRelease() {
  tKeptCellsClosed = true;
  while (tKeptCellCount > 0)
    delete tKeptCells[--tKeptCellCount];
}

// An empty text cell, owned by the caller (one reference).
TextCell* NewTextCell() {
  if (tKeptCellCount > 0)
    return tKeptCells[--tKeptCellCount];
  return new TextCell();
}

} // namespace

// The storage of a batch's cells: this count, then the cells. Every cell made in it and the
// batch itself hold one share; the last share given back frees it.
struct TextCellBlock {
  std::atomic<size_t> Shares;

  static constexpr size_t CellsOffset =
      (sizeof(std::atomic<size_t>) + alignof(TextCell) - 1) / alignof(TextCell) * alignof(TextCell);
  TextCell* Cell(size_t index) {
    return reinterpret_cast<TextCell*>(reinterpret_cast<unsigned char*>(this) + CellsOffset) +
           index;
  }
  void Release(size_t shares) {
    if (Shares.fetch_sub(shares, std::memory_order_acq_rel) == shares) {
      this->~TextCellBlock();
      ::operator delete(static_cast<void*>(this));
    }
  }
};

TTextBatch::TTextBatch(size_t count) {
  if (count < 2)
    return;
  void* storage = ::operator new(TextCellBlock::CellsOffset + count * sizeof(TextCell));
  fBlock = new (storage) TextCellBlock{};
  // Every cell the batch may make, and the batch's own share.
  fBlock->Shares.store(count + 1, std::memory_order_relaxed);
  fCount = count;
}

TTextBatch::~TTextBatch() {
  if (fBlock != nullptr)
    fBlock->Release(fCount - fUsed + 1);
}

Variant TTextBatch::Make(TVarType type, std::u16string_view text) {
  if (fUsed == fCount)
    return Variant::OfString(type, std::u16string(text));
  TextCell* cell = new (fBlock->Cell(fUsed++)) TextCell(text);
  cell->Block = fBlock;
  Variant v;
  v.SetCell(type, cell);
  return v;
}

// The last reference let go (a value's "delete" of its cell comes here without destroying it
// first): the cell is kept, emptied, for the thread's next text where there is room; a cell of a
// batch gives its share of the batch's storage back.
void TextCell::operator delete(TextCell* cell, std::destroying_delete_t) {
  if (TextCellBlock* block = cell->Block) {
    cell->~TextCell();
    block->Release(1);
    return;
  }
  if (tKeptCellCount < KeptCellCount && !tKeptCellsClosed &&
      cell->Text.capacity() <= KeptTextCapacity) {
    tKeptCellsRelease.Armed = true; // the thread's cells are freed when it ends
    cell->Text.clear();
    cell->Refs.store(1, std::memory_order_relaxed);
    tKeptCells[tKeptCellCount++] = cell;
    return;
  }
  cell->~TextCell();
  ::operator delete(cell);
}

Variant Variant::Null() {
  Variant v;
  v.fType = varNull;
  return v;
}

Variant Variant::OfInt(TVarType type, int64_t value) {
  Variant v;
  v.SetInt(type, value);
  return v;
}

Variant Variant::OfDouble(TVarType type, double value) {
  Variant v;
  v.SetDouble(type, value);
  return v;
}

Variant Variant::OfString(TVarType type, std::u16string text) {
  Variant v;
  v.SetString(type, std::move(text));
  return v;
}

Variant Variant::OfObject(const TObject* object) {
  return OfHandle(HandleOfObject(object));
}

Variant Variant::OfHandle(uint32_t handle) {
  return OfInt(varObject, handle);
}

Variant Variant::OfRange(int32_t low, int32_t high) {
  return OfInt(varRange,
               static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(low)) << 32) |
                                    static_cast<uint32_t>(high)));
}

Variant Variant::OfArray(VarArray array) {
  Variant v;
  const auto type = static_cast<TVarType>(varArray | (array.ElementType & 0xfff));
  v.SetCell(type, new ArrayCell(std::move(array)));
  return v;
}

Variant Variant::OfCurrency(double value) {
  return OfInt(varCurrency, CheckedRoundToInt64(value * 10000.0));
}

void Variant::SetString(TVarType type, std::u16string text) {
  TextCell* cell = NewTextCell();
  cell->Text = std::move(text);
  SetCell(type, cell);
}

namespace {

// The lasting cell of a character below 256, made at its first use (a program that reads none
// makes none); of two threads making it at once, one cell is kept.
[[gnu::noinline]] TextCell* MakeLastingChar(std::atomic<HeapCell*>& slot, char16_t c) {
  TextCell* made = NewTextCell();
  made->Text.assign(1, c);
  made->Refs.store(2, std::memory_order_relaxed);
  made->Lasting = true;
  made->Char = c;
  HeapCell* kept = nullptr;
  if (slot.compare_exchange_strong(kept, made, std::memory_order_acq_rel,
                                   std::memory_order_acquire))
    return made;
  made->Lasting = false;
  made->Refs.store(1, std::memory_order_relaxed);
  delete made;
  return static_cast<TextCell*>(kept);
}

} // namespace

std::atomic<HeapCell*> Variant::fLastingChars[256];

Variant Variant::OfChar(char16_t c) {
  // A scan of a text character by character makes one of these per step: the first 256 are made
  // once and last (HeapCell::Lasting), so a step neither counts nor lets go of them.
  if (c >= 256)
    return OfString(varUString, std::u16string(1, c));
  HeapCell* cell = fLastingChars[c].load(std::memory_order_acquire);
  if (!cell) [[unlikely]]
    cell = MakeLastingChar(fLastingChars[c], c);
  Variant v;
  v.fType = varUString;
  v.fCell = cell;
  v.fHasCell = true;
  return v;
}

Variant Variant::OfJoinedTexts(std::u16string_view left, std::u16string_view right) {
  if (left.size() + right.size() > MaxTextLength)
    throw EVariantError("Text too long");
  TextCell* cell = NewTextCell();
  try {
    cell->Text.reserve(left.size() + right.size());
  } catch (...) {
    delete cell;
    throw;
  }
  cell->Text.assign(left).append(right);
  Variant v;
  v.SetCell(varUString, cell);
  return v;
}

void Variant::ReleaseCell() {
  fHasCell = false;
  if (fCell->Lasting)
    return;
  // The only reference: no other value, on any thread, can count it meanwhile, so it is let go
  // without the atomic write (which waits for the cell's memory and holds up every read after it).
  if (fCell->Refs.load(std::memory_order_acquire) == 1 ||
      fCell->Refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
    delete fCell;
}

// The texts of a large array lie all over memory: each element's cell is asked for a few elements
// before it is let go, so that the waits for them overlap instead of coming one after another.
ArrayCell::~ArrayCell() {
  const TVarType type = Array.ElementType;
  if ((type >= varSmallint && type <= varDate) || type == varBoolean ||
      (type >= varShortInt && type <= varUInt64) || type == varObject)
    return; // numbers, Booleans and objects hold no cell: the items go as a vector goes
  std::vector<Variant>& items = Array.Items;
  constexpr size_t Ahead = 8;
  const size_t count = items.size();
  for (size_t i = 0; i < count; ++i) {
#if defined(__GNUC__) || defined(__clang__)
    if (i + Ahead < count && items[i + Ahead].fHasCell)
      __builtin_prefetch(items[i + Ahead].fCell, 1);
#endif
    items[i].DropCell();
  }
}

const std::u16string& Variant::EmptyText() {
  static const std::u16string empty;
  return empty;
}

const VarArray& Variant::EmptyArray() {
  static const VarArray empty{};
  return empty;
}

bool Variant::IsOrdinal() const {
  return IsIntCode(fType) && fType != varBoolean;
}
bool Variant::IsFloat() const {
  return IsFloatCode(fType);
}

VarArray& Variant::MakeOwnArray() {
  auto* array = fHasCell
                    ? (fCell->Kind == HeapCell::Array ? static_cast<ArrayCell*>(fCell) : nullptr)
                    : nullptr;
  if (!array)
    SetCell(fType, array = new ArrayCell(VarArray{}));
  else if (SharedCell())
    SetCell(fType, array = new ArrayCell(array->Array));
  return array->Array;
}

std::u16string& Variant::MakeOwnString() {
  auto* text = fHasCell ? (fCell->Kind == HeapCell::Text ? static_cast<TextCell*>(fCell) : nullptr)
                        : nullptr;
  if (!text) {
    SetCell(fType, text = NewTextCell());
  } else if (SharedCell()) {
    TextCell* copy = NewTextCell();
    try {
      copy->Text = text->Text;
    } catch (...) {
      delete copy;
      throw;
    }
    SetCell(fType, text = copy);
  }
  return text->Text;
}

bool Variant::AppendToOwnText(const std::u16string& tail) {
  if (!fHasCell || fCell->Kind != HeapCell::Text || SharedCell())
    return false;
  std::u16string& text = static_cast<TextCell*>(fCell)->Text;
  if (text.size() + tail.size() > MaxTextLength)
    throw EVariantError("Text too long");
  text.append(tail);
  return true;
}

uint32_t Variant::Payload32() const {
  if (IsFloatCode(fType) && fType != varCurrency) {
    // A double past the 64-bit range, infinite or NaN is no nil reference.
    if (!(std::fabs(fDouble) < 9.2e18))
      return 1u;
    return static_cast<uint32_t>(static_cast<int64_t>(fDouble));
  }
  if (IsString() || IsArray())
    return fHasCell ? 1u : 0u; // a text or array is never the nil reference
  return static_cast<uint32_t>(fInt);
}

int64_t Variant::AsInt64() const {
  switch (fType) {
  case varEmpty:
    return 0;
  case varBoolean:
    return fInt ? -1 : 0;
  case varSingle:
  case varDouble:
  case varDate:
  case varExtended:
    return CheckedRoundToInt64(fDouble);
  case varCurrency:
    return CurrencyWhole(fInt);
  case varOleStr:
  case varString:
  case varUString: {
    bool tooLarge = false;
    if (const std::optional<int64_t> whole = WholeOfText(RawString(), tooLarge))
      return *whole;
    if (tooLarge)
      RangeError();
    double d;
    if (!ParseStrictNumber(RawString(), d))
      CannotConvert(fType, "Int64");
    return CheckedRoundToInt64(d);
  }
  default:
    if (IsIntCode(fType) || fType == varObject)
      return fInt;
    CannotConvert(fType, "Int64");
  }
}

uint64_t Variant::AsUInt64() const {
  if (fType == varUInt64)
    return static_cast<uint64_t>(fInt);
  if (IsString()) {
    bool negative = false, tooLarge = false;
    const std::optional<uint64_t> whole = WholeMagnitudeOfText(RawString(), negative, tooLarge);
    if (whole && !negative)
      return *whole;
  }
  return static_cast<uint64_t>(AsInt64());
}

int32_t Variant::AsInteger() const {
  if (fType == varInteger)
    return static_cast<int32_t>(fInt);
  if (fType == varObject)
    return static_cast<int32_t>(fInt);
  int64_t v = AsInt64();
  if (fType == varLongWord && v <= UINT32_MAX)
    return static_cast<int32_t>(static_cast<uint32_t>(v));
  if (v < INT32_MIN || v > INT32_MAX)
    RangeError();
  return static_cast<int32_t>(v);
}

double Variant::AsDouble() const {
  switch (fType) {
  case varEmpty:
    return 0;
  case varBoolean:
    return fInt ? -1 : 0;
  case varSingle:
  case varDouble:
  case varDate:
  case varExtended:
    return fDouble;
  case varCurrency:
    return static_cast<double>(fInt) / 10000.0;
  case varUInt64:
    return static_cast<double>(static_cast<uint64_t>(fInt));
  case varOleStr:
  case varString:
  case varUString: {
    double d;
    if (!ParseStrictNumber(RawString(), d))
      CannotConvert(fType, "Double");
    return d;
  }
  default:
    if (IsIntCode(fType))
      return static_cast<double>(fInt);
    CannotConvert(fType, "Double");
  }
}

bool Variant::AsBoolean() const {
  switch (fType) {
  case varEmpty:
    return false;
  case varBoolean:
    return fInt != 0;
  case varOleStr:
  case varString:
  case varUString: {
    const auto& s = RawString();
    if (SameText(s, u"true"))
      return true;
    if (SameText(s, u"false"))
      return false;
    double d;
    if (!ParseStrictNumber(s, d))
      CannotConvert(fType, "Boolean");
    return d != 0;
  }
  default:
    if (IsIntCode(fType) || fType == varObject)
      return fInt != 0;
    if (IsFloatCode(fType))
      return AsDouble() != 0;
    CannotConvert(fType, "Boolean");
  }
}

std::u16string Variant::AsString() const {
  if (fType == varNull)
    CannotConvert(fType, "String");
  return ToText();
}

std::u16string Variant::ToText() const {
  switch (fType) {
  case varEmpty:
  case varNull:
    return {};
  case varBoolean:
    return fInt ? u"True" : u"False";
  case varOleStr:
  case varString:
  case varUString:
    return RawString();
  case varSingle:
  case varDouble:
  case varDate:
  case varExtended:
    return FloatToText(fDouble);
  case varCurrency:
    return FloatToText(static_cast<double>(fInt) / 10000.0);
  case varUInt64:
    return common::Utf8ToUtf16(std::to_string(static_cast<uint64_t>(fInt)));
  case varRange:
    return IntToText(RangeLow()) + u".." + IntToText(RangeHigh());
  default:
    if (IsIntCode(fType) || fType == varObject)
      return IntToText(fInt);
    CannotConvert(fType, "String");
  }
}

TObject* Variant::AsObject() const {
  if (fType == varObject || fType == varInteger || fType == varInt64)
    return ObjectOfHandle(static_cast<uint32_t>(fInt));
  return nullptr;
}

std::u16string JoinTexts(const std::u16string& left, const std::u16string& right) {
  if (left.size() + right.size() > MaxTextLength)
    throw EVariantError("Text too long");
  std::u16string joined;
  joined.reserve(left.size() + right.size()); // one block, not a copy of the left grown after
  return joined.append(left).append(right);
}

int32_t NestingAsElement(const Variant& value) {
  if (!value.IsArray())
    return 0;
  int32_t depth = value.RawArray().Depth;
  if (depth >= MaxArrayNesting)
    throw EVariantError("Arrays nested too deeply");
  return depth;
}

// ---------------------------------------------------------------------------------------------
// Names, texts and numbers

std::u16string TypeCodeName(TVarType type) {
  if (type & varArray)
    return u"array of " + TypeCodeName(type & ~varArray);
  switch (type) {
  case 0:
    return u"Empty";
  case 1:
    return u"Null";
  case 2:
    return u"SmallInt";
  case 3:
    return u"Integer";
  case 4:
    return u"Single";
  case 5:
    return u"Double";
  case 6:
    return u"Currency";
  case 7:
    return u"Date";
  case 8:
    return u"OLE String";
  case 9:
    return u"Dispatch";
  case 10:
    return u"Extended";
  case 11:
    return u"Boolean";
  case 12:
    return u"Variant";
  case 13:
    return u"Unknown";
  case 16:
    return u"ShotInt";
  case 17:
    return u"Byte";
  case 18:
    return u"Word";
  case 19:
    return u"LongWord";
  case 20:
    return u"Int64";
  case 21:
    return u"UInt64";
  case 22:
    return u"Object";
  case 23:
    return u"Range";
  case 36:
    return u"Record";
  case 72:
    return u"String";
  case 73:
    return u"Object";
  case 74:
    return u"String";
  case 256:
    return u"String";
  case 257:
    return u"Any";
  case 258:
    return u"String";
  default:
    return {};
  }
}

TVarType DataTypeFromName(std::u16string_view name) {
  struct Entry {
    std::u16string_view Name;
    TVarType Code;
  };
  static constexpr Entry table[] = {
      {u"array", varArray},       {u"extended", varExtended},    {u"set", varInteger},
      {u"ansistring", varString}, {u"hstring", varUString},      {u"smallint", varSmallint},
      {u"boolean", varBoolean},   {u"integer", varInteger},      {u"string", varUString},
      {u"byte", varByte},         {u"int64", varInt64},          {u"tdatetime", varDate},
      {u"cardinal", varLongWord}, {u"longint", varInteger},      {u"tbytes", varBytes},
      {u"char", varWord},         {u"pchar", varOleStr},         {u"variant", varVariant},
      {u"currency", varCurrency}, {u"pointer", varInteger},      {u"word", varSmallint},
      {u"double", varDouble},     {u"rawbytestring", varString}, {u"widestring", varOleStr},
      {u"single", varSingle},
  };
  if (name.empty())
    return varUnknown;
  for (const auto& e : table)
    if (e.Name == name)
      return e.Code;
  return varObject;
}

bool DecimalToDouble(std::string_view text, double& out) {
  auto isDigit = [&](size_t k) { return k < text.size() && text[k] >= '0' && text[k] <= '9'; };
  size_t i = 0;
  size_t significant = 0; // digits before the point, leading zeros left out
  int leadingFractionZeros = 0;
  bool anyDigit = false, nonZero = false;
  for (; isDigit(i); ++i) {
    anyDigit = true;
    nonZero = nonZero || text[i] != '0';
    significant += nonZero ? 1 : 0;
  }
  if (i < text.size() && text[i] == '.') {
    for (++i; isDigit(i); ++i) {
      anyDigit = true;
      if (!nonZero && text[i] == '0')
        ++leadingFractionZeros;
      nonZero = nonZero || text[i] != '0';
    }
  }
  if (!anyDigit)
    return false;
  int64_t exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    const bool negExp = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
      ++i;
    if (!isDigit(i))
      return false;
    for (; isDigit(i); ++i)
      exponent = exponent < 100000 ? exponent * 10 + (text[i] - '0') : exponent;
    exponent = negExp ? -exponent : exponent;
  }
  if (i != text.size())
    return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  if (error == std::errc() && end == text.data() + text.size())
    return true;
  if (error != std::errc::result_out_of_range)
    return false;
  // Out of range: the decimal exponent of the first significant digit says which way.
  const int64_t magnitude = significant > 0 ? static_cast<int64_t>(significant) - 1 + exponent
                                            : exponent - leadingFractionZeros - 1;
  out = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  return true;
}

bool TextToInteger32(std::u16string_view text, int32_t& out) {
  // Leading blanks are skipped, as the platform's conversion skips them; trailing ones are not.
  while (!text.empty() && text[0] == u' ')
    text.remove_prefix(1);
  size_t i = 0;
  const bool negative = !text.empty() && text[0] == u'-';
  if (!text.empty() && (text[0] == u'-' || text[0] == u'+'))
    ++i;
  const bool hex = i < text.size() && text[i] == u'$';
  i += hex ? 1 : 0;
  if (i == text.size())
    return false;
  const uint64_t limit = hex ? 0xFFFFFFFFull : uint64_t{INT32_MAX} + (negative ? 1 : 0);
  uint64_t value = 0;
  for (; i < text.size(); ++i) {
    const char16_t c = text[i];
    const int d = c >= u'0' && c <= u'9'          ? c - u'0'
                  : hex && c >= u'a' && c <= u'f' ? c - u'a' + 10
                  : hex && c >= u'A' && c <= u'F' ? c - u'A' + 10
                                                  : -1;
    if (d < 0)
      return false;
    value = value * (hex ? 16 : 10) + static_cast<uint64_t>(d);
    if (value > limit)
      return false;
  }
  const auto bits = static_cast<uint32_t>(negative ? 0 - value : value);
  out = static_cast<int32_t>(bits);
  return true;
}

bool TextToFloat(std::u16string_view text, double& out) {
  // The system's format settings have "." as the decimal point (it is what FloatToStr and Format
  // write) and no thousands separator in numbers read: "1,000" is no number.
  if (text.find_first_of(u",$") != std::u16string_view::npos)
    return false;
  return ParseStrictNumber(text, out);
}

int32_t StrToInt(std::u16string_view text) {
  int32_t value = 0;
  if (!TextToInteger32(text, value))
    throw EVariantError("'" + common::Utf16ToUtf8(text) + "' is not a valid integer value");
  return value;
}

double TextToNumber(std::u16string_view s) {
  size_t i = 0;
  while (i < s.size() && s[i] == u' ')
    ++i;
  if (i == s.size())
    return 0;
  bool negative = false;
  if (s[i] == u'+' || s[i] == u'-') {
    negative = s[i] == u'-';
    ++i;
  }
  auto isDigit = [&](size_t k) { return k < s.size() && s[k] >= u'0' && s[k] <= u'9'; };
  // The digits that count, as the exact conversion reads them.
  std::string counted;
  bool any = false;
  for (; isDigit(i); ++i, any = true)
    counted.push_back(static_cast<char>(s[i]));
  if (i < s.size() && (s[i] == u'.' || s[i] == u',')) {
    counted.push_back('.');
    ++i;
    for (int n = 0; isDigit(i); ++i, any = true)
      if (n++ < 8)
        counted.push_back(static_cast<char>(s[i]));
  }
  if (!any)
    return 0;
  bool zero = false;
  if (i < s.size() && (s[i] == u'e' || s[i] == u'E')) {
    ++i;
    const bool negExp = i < s.size() && s[i] == u'-';
    i += negExp ? 1 : 0;
    if (!isDigit(i))
      return 0;
    int exponent = 0;
    for (int n = 0; isDigit(i); ++i)
      if (n++ < 8)
        exponent = exponent * 10 + (s[i] - u'0');
    zero = exponent >= 17;
    counted += (negExp ? "e-" : "e") + std::to_string(exponent);
  }
  if (i != s.size())
    return 0;
  double value = 0;
  if (!zero && !DecimalToDouble(counted, value))
    return 0;
  return negative ? -value : value;
}

std::u16string IntToText(int64_t value) {
  // Digits written from the end of a buffer, straight as UTF-16: numbers become text in every
  // loop that prints or builds keys.
  char16_t buffer[24];
  char16_t* end = buffer + std::size(buffer);
  char16_t* at = end;
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  // Two digits a step: half the divisions of one a step.
  static constexpr char kPairs[] = "00010203040506070809101112131415161718192021222324252627282930"
                                   "31323334353637383940414243444546474849505152535455565758596061"
                                   "62636465666768697071727374757677787980818283848586878889909192"
                                   "93949596979899";
  while (magnitude >= 100) {
    const auto pair = static_cast<size_t>(magnitude % 100) * 2;
    magnitude /= 100;
    *--at = static_cast<char16_t>(kPairs[pair + 1]);
    *--at = static_cast<char16_t>(kPairs[pair]);
  }
  if (magnitude >= 10) {
    *--at = static_cast<char16_t>(kPairs[magnitude * 2 + 1]);
    *--at = static_cast<char16_t>(kPairs[magnitude * 2]);
  } else {
    *--at = static_cast<char16_t>(u'0' + magnitude);
  }
  if (value < 0)
    *--at = u'-';
  return std::u16string(at, end);
}

std::u16string FloatToText(double value) {
  if (std::isnan(value))
    return u"NAN";
  if (std::isinf(value))
    return value > 0 ? u"INF" : u"-INF";
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.15G", value);
  std::string text = buffer;
  // The client writes exponents without "+" and leading zeros ("1E20", "1E-5").
  auto e = text.find('E');
  if (e != std::string::npos) {
    std::string mantissa = text.substr(0, e);
    std::string exponent = text.substr(e + 1);
    bool negative = !exponent.empty() && exponent[0] == '-';
    size_t k = (!exponent.empty() && (exponent[0] == '-' || exponent[0] == '+')) ? 1 : 0;
    while (k + 1 < exponent.size() && exponent[k] == '0')
      ++k;
    text = mantissa + "E" + (negative ? "-" : "") + exponent.substr(k);
  }
  return common::Utf8ToUtf16(text);
}

int64_t RoundHalfEven(double value) {
  double r = std::nearbyint(value); // the default rounding mode is to nearest, ties to even
  if (r >= 9223372036854775808.0 || r < -9223372036854775808.0 || std::isnan(r))
    RangeError();
  return static_cast<int64_t>(r);
}

// ---------------------------------------------------------------------------------------------
// General operations

namespace {

enum class Kind { Empty, Null, Int, Float, Bool, Text, Other };

Kind KindOf(const Variant& v) {
  TVarType t = v.Type();
  if (t == varEmpty)
    return Kind::Empty;
  if (t == varNull)
    return Kind::Null;
  if (t == varBoolean)
    return Kind::Bool;
  if (v.IsString())
    return Kind::Text;
  if (IsIntCode(t))
    return Kind::Int;
  if (IsFloatCode(t))
    return Kind::Float;
  return Kind::Other;
}

// A number read from a text operand: an integer when the text holds one, else a float.
Variant NumberOfText(const Variant& v) {
  // A whole number past 64 bits is a double, as it was before.
  bool tooLarge = false;
  if (const std::optional<int64_t> whole = WholeOfText(v.RawString(), tooLarge))
    return NormalizeInt(*whole);
  double d;
  if (!ParseStrictNumber(v.RawString(), d))
    CannotConvert(v.Type(), "Double");
  if (d == std::floor(d) && std::fabs(d) < 9.2e18)
    return NormalizeInt(static_cast<int64_t>(d));
  return Variant(d);
}

Variant Numeric(const Variant& v) {
  switch (KindOf(v)) {
  case Kind::Empty:
    return Variant(int32_t{0});
  case Kind::Bool:
    return Variant(int32_t{v.RawInt() ? -1 : 0});
  case Kind::Text:
    return NumberOfText(v);
  case Kind::Int:
  case Kind::Float:
    return v;
  default:
    CannotConvert(v.Type(), "Double");
  }
}

// A whole-number result beyond 64 bits becomes a double. Below the range the nearest double may be
// the smallest int64 itself, which would convert back without a word: the next double down keeps
// it outside, so that a 64-bit overflow fails the same way in both directions when it is stored
// as a whole number again.
Variant Overflowed(double result) {
  constexpr double Smallest = -9223372036854775808.0;
  return Variant(result == Smallest ? std::nextafter(Smallest, -HUGE_VAL) : result);
}

Variant IntegerArithmetic(TVarOp op, int64_t a, int64_t b) {
  int64_t r = 0;
  switch (op) {
  case TVarOp::Add:
    if (__builtin_add_overflow(a, b, &r))
      return Overflowed(static_cast<double>(a) + static_cast<double>(b));
    return NormalizeInt(r);
  case TVarOp::Sub:
    if (__builtin_sub_overflow(a, b, &r))
      return Overflowed(static_cast<double>(a) - static_cast<double>(b));
    return NormalizeInt(r);
  case TVarOp::Mul:
    if (__builtin_mul_overflow(a, b, &r))
      return Overflowed(static_cast<double>(a) * static_cast<double>(b));
    return NormalizeInt(r);
  default:
    break;
  }
  return Variant();
}

Variant IntegerOnly(TVarOp op, const Variant& left, const Variant& right) {
  bool narrow = (left.Type() == varBoolean || left.Type() == varEmpty ||
                 (left.IsOrdinal() && left.Type() != varInt64 && left.Type() != varUInt64)) &&
                (right.Type() == varBoolean || right.Type() == varEmpty ||
                 (right.IsOrdinal() && right.Type() != varInt64 && right.Type() != varUInt64));
  int64_t a = left.AsInt64();
  int64_t b = right.AsInt64();
  switch (op) {
  case TVarOp::IntDiv:
  case TVarOp::Mod:
    if (b == 0)
      throw EVariantError("Division by zero");
    if (b == -1) // avoids the overflow of the smallest integer divided by -1
      return op == TVarOp::Mod
                 ? NormalizeInt(0)
                 : NormalizeInt(static_cast<int64_t>(0ull - static_cast<uint64_t>(a)));
    return NormalizeInt(op == TVarOp::IntDiv ? a / b : a % b);
  case TVarOp::And:
    return NormalizeInt(a & b);
  case TVarOp::Or:
    return NormalizeInt(a | b);
  case TVarOp::Xor:
    return NormalizeInt(a ^ b);
  case TVarOp::Shl:
    if (narrow)
      return Variant(static_cast<int32_t>(static_cast<uint32_t>(a) << (b & 31)));
    return NormalizeInt(static_cast<int64_t>(static_cast<uint64_t>(a) << (b & 63)));
  case TVarOp::Shr:
    if (narrow)
      return Variant(static_cast<int32_t>(static_cast<uint32_t>(a) >> (b & 31)));
    return NormalizeInt(static_cast<int64_t>(static_cast<uint64_t>(a) >> (b & 63)));
  default:
    return Variant();
  }
}

} // namespace

Variant VarBinary(TVarOp op, const Variant& left, const Variant& right) {
  Kind lk = KindOf(left), rk = KindOf(right);
  if (lk == Kind::Null || rk == Kind::Null)
    return Variant::Null();
  if (left.IsArray() || right.IsArray() || lk == Kind::Other || rk == Kind::Other) {
    if (!(op >= TVarOp::And && (left.Type() == varObject || right.Type() == varObject)))
      throw EVariantError("Invalid variant operation");
  }
  if (op == TVarOp::Add && lk == Kind::Text && rk == Kind::Text)
    return Variant::OfJoinedTexts(left.RawString(), right.RawString());
  if (op == TVarOp::Add &&
      ((lk == Kind::Text && rk == Kind::Empty) || (lk == Kind::Empty && rk == Kind::Text)))
    return Variant::OfString(varUString, JoinTexts(left.ToText(), right.ToText()));
  if (op == TVarOp::And || op == TVarOp::Or || op == TVarOp::Xor) {
    if (lk == Kind::Bool && rk == Kind::Bool) {
      bool a = left.RawInt() != 0, b = right.RawInt() != 0;
      return Variant(op == TVarOp::And ? (a && b) : op == TVarOp::Or ? (a || b) : (a != b));
    }
    return IntegerOnly(op, Numeric(left), Numeric(right));
  }
  if (op >= TVarOp::IntDiv)
    return IntegerOnly(op, Numeric(left), Numeric(right));
  Variant a = Numeric(left), b = Numeric(right);
  if (Variant exact; CurrencyArithmetic(op, a, b, exact))
    return exact;
  if (op != TVarOp::Div && a.IsOrdinal() && b.IsOrdinal() && a.Type() != varUInt64 &&
      b.Type() != varUInt64)
    return IntegerArithmetic(op, a.RawInt(), b.RawInt());
  double x = a.AsDouble(), y = b.AsDouble();
  switch (op) {
  case TVarOp::Add:
    return Variant(x + y);
  case TVarOp::Sub:
    return Variant(x - y);
  case TVarOp::Mul:
    return Variant(x * y);
  default:
    if (y == 0)
      throw EVariantError("Division by zero");
    return Variant(x / y);
  }
}

Variant VarNegate(const Variant& value) {
  switch (KindOf(value)) {
  case Kind::Null:
    return Variant::Null();
  case Kind::Float:
    if (value.Type() == varCurrency)
      return CurrencyNegated(value);
    return Variant::OfDouble(value.Type(), -value.RawDouble());
  default: {
    Variant n = Numeric(value);
    if (n.IsFloat())
      return Variant(-n.RawDouble());
    if (n.Type() == varUInt64)
      return Variant(-n.AsDouble());
    if (n.RawInt() == INT64_MIN)
      return Variant(9223372036854775808.0);
    return NormalizeInt(-n.RawInt());
  }
  }
}

Variant VarNot(const Variant& value) {
  switch (KindOf(value)) {
  case Kind::Null:
    return Variant::Null();
  case Kind::Bool:
    return Variant(value.RawInt() == 0);
  default: {
    Variant n = Numeric(value);
    if (n.IsFloat())
      return NormalizeInt(~n.AsInt64());
    if (n.Type() == varInteger)
      return Variant(static_cast<int32_t>(~n.RawInt()));
    return NormalizeInt(~n.RawInt());
  }
  }
}

int VarCompare(const Variant& left, const Variant& right) {
  Kind lk = KindOf(left), rk = KindOf(right);
  if (lk == Kind::Null || rk == Kind::Null)
    return lk == rk ? 0 : 2;
  if (left.Type() == varObject || right.Type() == varObject) {
    uint32_t a = left.Payload32(), b = right.Payload32();
    return a == b ? 0 : (a < b ? -1 : 1);
  }
  if (left.IsArray() || right.IsArray() || lk == Kind::Other || rk == Kind::Other) {
    if (left.Type() == varRange && right.Type() == varRange)
      return left.RawInt() == right.RawInt() ? 0 : (left.RawInt() < right.RawInt() ? -1 : 1);
    throw EVariantError("Invalid variant operation");
  }
  auto textCompare = [](const std::u16string& a, const std::u16string& b) {
    int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  };
  if (lk == Kind::Text && rk == Kind::Text)
    return textCompare(left.RawString(), right.RawString());
  if ((lk == Kind::Text && rk == Kind::Empty) || (lk == Kind::Empty && rk == Kind::Text))
    return textCompare(left.ToText(), right.ToText());
  if (lk == Kind::Text || rk == Kind::Text) {
    // A text that holds no number is compared with the other value's text.
    double d;
    const Variant& text = lk == Kind::Text ? left : right;
    if (!ParseStrictNumber(text.RawString(), d))
      return textCompare(left.ToText(), right.ToText());
  }
  Variant a = Numeric(left), b = Numeric(right);
  if (int order; CurrencyCompare(a, b, order))
    return order;
  if (a.IsOrdinal() && b.IsOrdinal() && a.Type() != varUInt64 && b.Type() != varUInt64) {
    int64_t x = a.RawInt(), y = b.RawInt();
    return x == y ? 0 : (x < y ? -1 : 1);
  }
  double x = a.AsDouble(), y = b.AsDouble();
  if (std::isnan(x) || std::isnan(y))
    return 2;
  return x == y ? 0 : (x < y ? -1 : 1);
}

bool VarEquals(const Variant& left, const Variant& right) {
  if (left.IsArray() && right.IsArray()) {
    const auto& a = left.RawArray();
    const auto& b = right.RawArray();
    if (a.Items.size() != b.Items.size())
      return false;
    for (size_t i = 0; i < a.Items.size(); ++i)
      if (!VarEquals(a.Items[i], b.Items[i]))
        return false;
    return true;
  }
  if (left.IsArray() || right.IsArray())
    return false;
  return VarCompare(left, right) == 0;
}

// ---------------------------------------------------------------------------------------------
// Declared-type conversions

Variant ConvertToDeclared(const Variant& value, TVarType declared) {
  switch (declared) {
  case varSmallint:
    return Variant::OfInt(varSmallint, static_cast<int16_t>(value.AsInteger()));
  case varInteger:
    if (value.Type() == varInteger)
      return value;
    return Variant::OfInt(varInteger, value.AsInteger());
  case varSingle:
  case varDouble:
    return Variant::OfDouble(varDouble, value.AsDouble());
  case varCurrency:
    return CurrencyOf(value);
  case varDate:
    return Variant::OfDouble(varDate, value.AsDouble());
  case varOleStr:
  case varUString:
    if (value.IsEmptyOrNull())
      return Variant::OfString(varUString, u"");
    if (value.Type() == varUString)
      return value;
    return Variant::OfString(varUString, value.AsString());
  case varString: {
    if (value.IsEmptyOrNull())
      return Variant::OfString(varUString, u"");
    std::u16string text = value.AsString();
    for (auto& c : text)
      if (c > 255)
        c = u'?';
    return Variant::OfString(varString, std::move(text));
  }
  case varBoolean:
    return Variant(value.AsBoolean());
  case varShortInt:
    return Variant::OfInt(varShortInt, static_cast<int8_t>(value.AsInteger()));
  case varByte:
    return Variant::OfInt(varByte, static_cast<uint8_t>(value.AsInteger()));
  case varWord:
    return Variant::OfInt(varWord, static_cast<uint16_t>(value.AsInteger()));
  case varLongWord:
    return Variant::OfInt(varLongWord, static_cast<uint32_t>(value.AsInteger()));
  case varInt64:
    return Variant::OfInt(varInt64, value.AsInt64());
  case varUInt64:
    return Variant::OfInt(varUInt64, static_cast<int64_t>(value.AsUInt64()));
  default:
    return value;
  }
}

bool ParameterKeeps(const Variant& value, TVarType declared) {
  if (value.IsEmptyOrNull())
    return false;
  if (value.Type() == declared)
    return true;
  switch (declared) {
  case varInteger:
  case varInt64:
  case varSingle:
  case varDouble:
  case varDate:
  case varOleStr:
  case varString:
  case varUString:
    return false;
  default:
    return true;
  }
}

Variant ConvertForParameter(const Variant& value, TVarType declared) {
  if (ParameterKeeps(value, declared))
    return value;
  switch (declared) {
  case varInteger:
    return Variant::OfInt(varInteger, value.AsInteger());
  case varInt64:
    // Widened on entry, so arithmetic on the parameter is 64-bit whatever the caller passed.
    return Variant::OfInt(varInt64, value.AsInt64());
  case varSingle:
  case varDouble:
    return Variant::OfDouble(declared, value.AsDouble());
  case varDate:
    return Variant::OfDouble(varDate, value.AsDouble());
  case varOleStr:
  case varString:
  case varUString:
    return Variant::OfString(declared, value.AsString());
  default:
    return value;
  }
}

Variant ZeroOfType(TVarType declared, bool parameterRule) {
  switch (declared) {
  case varInteger:
    return Variant::OfInt(varInteger, 0);
  case varSmallint:
  case varByte:
  case varWord:
  case varLongWord:
  case varInt64:
  case varShortInt:
  case varUInt64:
    if (parameterRule)
      return Variant();
    return Variant::OfInt(declared, 0);
  case varSingle:
  case varDouble:
    return Variant::OfDouble(declared, 0);
  case varExtended:
    return parameterRule ? Variant() : Variant::OfDouble(varDouble, 0);
  case varDate:
    return parameterRule ? Variant::OfDouble(varDate, 0) : Variant();
  case varOleStr:
  case varString:
  case varUString:
    return Variant::OfString(declared == varOleStr ? varUString : declared, u"");
  default:
    return Variant();
  }
}

} // namespace qev::client
