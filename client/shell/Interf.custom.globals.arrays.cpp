// The array functions of interfaces' scripts. The array is a script variable's or a settings
// parameter's; it is changed as a whole and written back once, so a parameter's change handling
// and its synchronisation see one change per call. A variable's array is changed where it lies,
// so building a long array element by element costs no copy per element.
#include "client/services/config_manager.h"
#include "client/shell/Interf.custom.globals.internal.h"

#include <algorithm>

namespace qev::client::globals {

namespace {

// Arrays a script may grow to, like the lists of the library: beyond it a script error, not an
// exhausted host.
constexpr size_t MaxArrayItems = size_t{1} << 24;

// Where an array function's array lives, and its elements for the change.
class TArrayPlace {
public:
  TArrayPlace(THtScriptParser& p, TSlot& slot) : fSlot(slot) {
    const Variant& value = Arg(&slot, 0);
    if (value.IsObject()) {
      fParam = dynamic_cast<TConfigParam*>(VarToObject(value));
      if (!fParam)
        p.RuntimeError(u"Array expected");
      fWork = fParam->GetValue();
    } else if (slot.Var && value.IsArray()) {
      fInPlace = true;
    } else {
      fWork = value;
    }
    if (fInPlace || fWork.IsArray())
      return;
    if (!fWork.IsEmptyOrNull())
      p.RuntimeError(u"Array expected");
    fWork = Variant::OfArray(VarArray{});
  }

  const VarArray& Read() const { return fInPlace ? fSlot.Var->FValue.RawArray() : fWork.RawArray(); }
  VarArray& Elements() { return fInPlace ? fSlot.Var->FValue.MutableArray() : fWork.MutableArray(); }

  // Writes the changed array back: one assignment of the parameter, or of the variable.
  void Commit() {
    if (fParam) {
      fParam->SetValue(fWork);
      return;
    }
    if (fInPlace) {
      fSlot.Var->RunSetHook();
      return;
    }
    WriteBack(fSlot, std::move(fWork));
  }

private:
  TSlot& fSlot;
  TConfigParam* fParam = nullptr;
  bool fInPlace = false;
  Variant fWork;
};

// The value as an element of the array: converted to the array's element type.
Variant AsElement(const VarArray& a, const Variant& value) {
  if (a.ElementType == varVariant || a.ElementType == value.Type())
    return value;
  return ConvertToDeclared(value, a.ElementType);
}

void Put(VarArray& a, Variant& element, Variant value) {
  a.Depth = std::max(a.Depth, NestingAsElement(value) + 1);
  element = std::move(value);
}

void CheckRoom(THtScriptParser& p, const VarArray& a) {
  if (a.Items.size() >= MaxArrayItems)
    p.RuntimeError(u"Array too long");
}

[[noreturn]] void OutOfBounds(THtScriptParser& p, int64_t index) {
  p.RuntimeError(u"Array index out of bounds: " + IntToText(index));
}

// The position of an existing element; an index outside the array is a script error.
size_t ElementAt(THtScriptParser& p, const VarArray& a, int64_t index) {
  if (index < a.Low || index > a.High())
    OutOfBounds(p, index);
  return static_cast<size_t>(index - a.Low);
}

Variant FormerLength(const VarArray& a) {
  return Variant(static_cast<int32_t>(a.Items.size()));
}

} // namespace

void ArrayAdd(THtScriptParser& p, TSlot* args, int, Variant& result, const TGlobalFunctionInfo&) {
  // Read before the array changes: the value may be the array itself.
  const Variant value = Arg(args, 1);
  TArrayPlace place(p, args[0]);
  CheckRoom(p, place.Read());
  Variant element = AsElement(place.Read(), value);
  VarArray& a = place.Elements();
  result = FormerLength(a);
  a.Items.emplace_back();
  Put(a, a.Items.back(), std::move(element));
  place.Commit();
}

void ArrayInsert(THtScriptParser& p, TSlot* args, int, Variant& result,
                 const TGlobalFunctionInfo&) {
  const int64_t index = Arg(args, 1).AsInt64();
  const Variant value = Arg(args, 2);
  TArrayPlace place(p, args[0]);
  const VarArray& read = place.Read();
  if (index < read.Low)
    OutOfBounds(p, index);
  CheckRoom(p, read);
  Variant element = AsElement(read, value);
  VarArray& a = place.Elements();
  result = FormerLength(a);
  const size_t at = static_cast<size_t>(std::min<int64_t>(index - a.Low, std::ssize(a.Items)));
  Put(a, *a.Items.emplace(a.Items.begin() + static_cast<std::ptrdiff_t>(at)), std::move(element));
  place.Commit();
}

void ArrayChange(THtScriptParser& p, TSlot* args, int, Variant&, const TGlobalFunctionInfo&) {
  const int64_t index = Arg(args, 1).AsInt64();
  const Variant value = Arg(args, 2);
  TArrayPlace place(p, args[0]);
  const size_t at = ElementAt(p, place.Read(), index);
  Variant element = AsElement(place.Read(), value);
  VarArray& a = place.Elements();
  Put(a, a.Items[at], std::move(element));
  place.Commit();
}

void ArrayDelete(THtScriptParser& p, TSlot* args, int, Variant& result,
                 const TGlobalFunctionInfo&) {
  const int64_t index = Arg(args, 1).AsInt64();
  TArrayPlace place(p, args[0]);
  const size_t at = ElementAt(p, place.Read(), index);
  VarArray& a = place.Elements();
  result = FormerLength(a);
  a.Items.erase(a.Items.begin() + static_cast<std::ptrdiff_t>(at));
  place.Commit();
}

void ArrayClear(THtScriptParser& p, TSlot* args, int, Variant&, const TGlobalFunctionInfo&) {
  TArrayPlace place(p, args[0]);
  VarArray& a = place.Elements();
  a.Items.clear();
  a.Depth = 1;
  place.Commit();
}

void ArrayShuffle(THtScriptParser& p, TSlot* args, int, Variant&, const TGlobalFunctionInfo&) {
  TArrayPlace place(p, args[0]);
  const size_t n = place.Read().Items.size();
  if (n < 2)
    return;
  VarArray& a = place.Elements();
  TProcessRandom& random = ProcessRandom();
  const auto range = static_cast<uint32_t>(n);
  for (size_t swap = 0; swap < n * 100; ++swap) {
    // Two different positions: the second is drawn from the others.
    const uint32_t i = random.Below(range);
    uint32_t j = random.Below(range - 1);
    if (j >= i)
      ++j;
    std::swap(a.Items[i], a.Items[j]);
  }
  place.Commit();
}

int32_t ArrayIndexOf(THtScriptParser&, TSlot* args, int, const TGlobalFunctionInfo&) {
  const Variant& given = Arg(args, 0);
  const std::u16string wanted = Arg(args, 1).ToText();
  Variant held;
  if (given.IsObject())
    if (auto* param = dynamic_cast<TConfigParam*>(VarToObject(given)))
      held = param->GetValue();
  const VarArray& a = given.IsObject() ? held.RawArray() : given.RawArray();
  for (size_t i = 0; i < a.Items.size(); ++i)
    if (a.Items[i].ToText() == wanted)
      return a.Low + static_cast<int32_t>(i);
  return -1;
}

} // namespace qev::client::globals
