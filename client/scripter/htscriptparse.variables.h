// Script variables and scopes: globals of an engine, parameters and locals of a routine, and the
// slots of the evaluation stack that refer to a variable or hold a temporary value.
#pragma once

#include "client/scripter/htscriptparse.values.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qev::client {

class TExVariable;
class TScriptClass;
class THtScriptParser;

// Read and write hooks of an engine's global variables.
using THtGetSetVarEvent = std::function<void(TExVariable&)>;

uint32_t NameHashOf(std::u16string_view name);
std::u16string LowerName(std::u16string_view name);

// Hashes names and views of them alike (as the standard hash does both), so that a table of names
// is looked up by a view, with no string made for the look-up. Not noexcept on purpose: the
// standard library then keeps each name's hash in its node, as it does for the standard hash,
// instead of hashing the names of a bucket again at every look-up.
struct TTextHash {
  using is_transparent = void;
  size_t operator()(std::u16string_view text) const {
    return std::hash<std::u16string_view>{}(text);
  }
};
template <class T>
using TNameTable = std::unordered_map<std::u16string, T, TTextHash, std::equal_to<>>;

// A name in lower case for a look-up, on the stack while it is short: reading a program looks up
// thousands of names, and a string made for each was a good part of what reading cost.
class TLowerKey {
public:
  explicit TLowerKey(std::u16string_view name);
  TLowerKey(const TLowerKey&) = delete;
  TLowerKey& operator=(const TLowerKey&) = delete;
  std::u16string_view View() const {
    return fSize <= std::size(fInline) ? std::u16string_view(fInline, fSize)
                                       : std::u16string_view(fLong);
  }

private:
  char16_t fInline[48];
  size_t fSize;
  std::u16string fLong;
};

class TExVariable {
public:
  explicit TExVariable(std::u16string name, TVarType dataType = varEmpty);

  // The value after the read hook.
  Variant Value() {
    RunGetHook();
    return FValue;
  }
  // Stores a value through the declared-type conversion, then runs the write hook.
  void SetValue(const Variant& value) {
    if (KeepsAsIs(value))
      FValue = value;
    else
      FValue = ConvertToDeclared(value, DataType);
    RunSetHook();
  }
  void SetValue(Variant&& value) {
    if (KeepsAsIs(value))
      FValue = std::move(value);
    else
      FValue = ConvertToDeclared(value, DataType);
    RunSetHook();
  }
  // Whether an assignment stores the value without converting it.
  bool KeepsAsIs(const Variant& value) const {
    return DataType == varEmpty || DataType == varVariant ||
           (DataType == value.Type() && DataType != varOleStr && DataType != varSingle);
  }
  bool HasGetHook() const { return fGetHook && *fGetHook; }
  void RunGetHook() {
    if (fGetHook && *fGetHook && !IsTemp)
      (*fGetHook)(*this);
  }
  void RunSetHook() {
    if (fSetHook && *fSetHook && !IsTemp)
      (*fSetHook)(*this);
  }
  TObject* AsObject();
  void SetAsObject(const TObject* object);
  bool IsObject() const { return FValue.Type() == varObject; }
  void SetNull() { FValue = Variant::Null(); }
  std::u16string DataTypeAsString() const;

  uint32_t NameHash;
  const THtGetSetVarEvent* fGetHook = nullptr;
  const THtGetSetVarEvent* fSetHook = nullptr;
  bool IsTemp = false;
  bool IsRecord = false;
  TVarType DataType = varEmpty;
  TScriptClass* DeclaredClass = nullptr;
  std::u16string Name;
  Variant FValue;
};

class TExVariables {
public:
  explicit TExVariables(THtScriptParser* owner = nullptr) : fOwner(owner) {}

  TExVariable* GetVariable(std::u16string_view name, bool add) {
    return GetVariable(name, NameHashOf(name), add);
  }
  // The same with the name's NameHashOf, for a name looked up in several scopes.
  TExVariable* GetVariable(std::u16string_view name, uint32_t hash, bool add);
  TExVariable* AddVariable(std::u16string name);
  TExVariable* AddLocalVariable(std::u16string name, TVarType dataType);
  TExVariable& GetVar(int index) const;
  int Count() const { return static_cast<int>(fItems.size()); }
  TExVariable& operator[](int index) const { return *fItems[index]; }

private:
  THtScriptParser* fOwner;
  std::vector<std::unique_ptr<TExVariable>> fItems;
};

// One slot of the evaluation stack: a script variable itself, or a temporary value.
struct TSlot {
  TExVariable* Var = nullptr;
  Variant Tmp;
  const Variant& Get() const { return Var ? Var->FValue : Tmp; }
  // Makes the slot a temporary holding the value.
  void Set(Variant value) {
    Var = nullptr;
    Tmp = std::move(value);
  }
};

// A stack of contiguous runs of T handed out last-in first-out. Runs never move, so an
// evaluation or a routine's frame keeps its pointers while nested ones take more.
template <typename T> class TStackRuns {
public:
  T* Reserve(int count) {
    if (fTop && fTop + count <= fEnd) {
      T* base = fTop;
      fTop += count;
      return base;
    }
    return ReserveInNewSegment(count);
  }
  // The same only where the current segment has room (nil otherwise, nothing taken): the one
  // test a call makes on its fast way. Two nil pointers (nothing reserved yet) are 0 apart.
  T* ReserveHere(int count) {
    if (fEnd - fTop < count) [[unlikely]]
      return nullptr;
    T* base = fTop;
    fTop += count;
    return base;
  }
  // A run that opened a segment leaves it current (empty): runs that start again and again at a
  // segment's edge, as a recursion's calls at one depth do, then find it at hand instead of
  // opening it anew each time. A run below it given back goes out to its own segment. An empty
  // run may lie at a segment's very end.
  void Release(T* base) {
    if (base >= fBegin && base <= fEnd) [[likely]] {
      fTop = base;
      return;
    }
    ReleaseSegment(base);
  }

private:
  T* ReserveInNewSegment(int count) {
    // A run that does not fit opens the next segment; the runs below stay where they are.
    size_t next = fTop ? fCurrent + 1 : 0;
    while (next < fSegments.size() && fSegments[next].Size < count)
      fSegments.erase(fSegments.begin() + static_cast<std::ptrdiff_t>(next));
    if (next == fSegments.size()) {
      // Segments start small (a script that calls little touches little memory at start) and
      // double, up to 4096 slots.
      const int size = std::max(count, 64 << std::min<size_t>(next, 6));
      fSegments.push_back({std::make_unique<T[]>(size), size});
    }
    if (fTop)
      fOuter.push_back({fBegin, fTop, fEnd});
    fCurrent = next;
    fBegin = fSegments[next].Slots.get();
    fEnd = fBegin + fSegments[next].Size;
    fTop = fBegin + count;
    return fBegin;
  }
  void ReleaseSegment(T* base) {
    while (!fOuter.empty()) {
      Saved outer = fOuter.back();
      fOuter.pop_back();
      --fCurrent;
      fBegin = outer.Begin;
      fEnd = outer.End;
      if (base >= fBegin && base <= fEnd) {
        fTop = base;
        return;
      }
    }
  }
  struct Segment {
    std::unique_ptr<T[]> Slots;
    int Size = 0;
  };
  struct Saved {
    T* Begin;
    T* Top;
    T* End;
  };
  std::vector<Segment> fSegments;
  std::vector<Saved> fOuter; // the segments below the current one, innermost last
  size_t fCurrent = 0;
  T* fBegin = nullptr;
  T* fTop = nullptr;
  T* fEnd = nullptr;
};

// The evaluation stack of an engine.
using TRunStack = TStackRuns<TSlot>;

// A run of slots taken from an engine's run stack for one evaluation or call, given back when it
// ends (also by an exception). Texts and arrays left in the slots are let go, so that the
// variables they came from stay unshared.
class TSlotRun {
public:
  TSlotRun(TRunStack& stack, int count)
      : fStack(stack), fBase(stack.Reserve(count > 0 ? count : 1)), fCount(count) {}
  TSlotRun(const TSlotRun&) = delete;
  TSlotRun& operator=(const TSlotRun&) = delete;
  ~TSlotRun() {
    for (int i = 0; i < fCount; ++i) {
      fBase[i].Var = nullptr;
      if (fBase[i].Tmp.IsString() || fBase[i].Tmp.IsArray())
        fBase[i].Tmp.Clear();
    }
    fStack.Release(fBase);
  }
  TSlot* Base() const { return fBase; }

private:
  TRunStack& fStack;
  TSlot* fBase;
  int fCount;
};

} // namespace qev::client
