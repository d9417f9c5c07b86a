// Script variables, scopes and the evaluation stack.
#include "client/scripter/htscriptparse.variables.h"

#include "client/scripter/htscriptparse.h"

namespace qev::client {

uint32_t NameHashOf(std::u16string_view name) {
  uint32_t hash = 2166136261u;
  for (char16_t c : name) {
    if (c >= u'A' && c <= u'Z')
      c = static_cast<char16_t>(c + 32);
    hash = (hash ^ c) * 16777619u;
  }
  return hash;
}

std::u16string LowerName(std::u16string_view name) {
  std::u16string lower(name);
  for (auto& c : lower)
    if (c >= u'A' && c <= u'Z')
      c = static_cast<char16_t>(c + 32);
  return lower;
}

bool SameText(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'A' && x <= u'Z')
      x = static_cast<char16_t>(x + 32);
    if (y >= u'A' && y <= u'Z')
      y = static_cast<char16_t>(y + 32);
    if (x != y)
      return false;
  }
  return true;
}

TExVariable::TExVariable(std::u16string name, TVarType dataType)
    : NameHash(NameHashOf(name)), DataType(dataType), Name(std::move(name)) {}

void TExVariable::SetValue(const Variant& value) {
  // A failed conversion throws before anything is stored, so the old value stays.
  FValue = ConvertToDeclared(value, DataType);
  RunSetHook();
}

TObject* TExVariable::AsObject() {
  RunGetHook();
  if (FValue.Payload32() == 0)
    RaiseScriptError(u"Object " + Name + u" is null");
  TVarType t = FValue.Type();
  if (t != varInteger && t != varInt64 && t != varObject)
    RaiseScriptError(u"Object instance expected");
  TObject* object = FValue.AsObject();
  if (!object)
    RaiseScriptError(u"Object " + Name + u" is null");
  return object;
}

void TExVariable::SetAsObject(const TObject* object) {
  SetValue(Variant::OfObject(object));
  IsRecord = false;
}

std::u16string TExVariable::DataTypeAsString() const {
  if (DataType == varObject && DeclaredClass)
    return DeclaredClass->Name;
  return TypeCodeName(DataType);
}

TExVariable* TExVariables::GetVariable(std::u16string_view name, bool add) {
  uint32_t hash = NameHashOf(name);
  for (auto& v : fItems)
    if (v->NameHash == hash && SameText(v->Name, name))
      return v.get();
  if (!add)
    return nullptr;
  return AddVariable(std::u16string(name));
}

TExVariable* TExVariables::AddVariable(std::u16string name) {
  auto v = std::make_unique<TExVariable>(std::move(name));
  if (fOwner) {
    v->fGetHook = &fOwner->OnGetVar;
    v->fSetHook = &fOwner->OnSetVar;
  }
  fItems.push_back(std::move(v));
  return fItems.back().get();
}

TExVariable* TExVariables::AddLocalVariable(std::u16string name, TVarType dataType) {
  auto v = std::make_unique<TExVariable>(std::move(name), dataType);
  if (dataType == varString || dataType == varUString)
    v->FValue = Variant::OfString(dataType, u"");
  fItems.push_back(std::move(v));
  return fItems.back().get();
}

TExVariable& TExVariables::GetVar(int index) const {
  if (index < 0 || index >= Count())
    throw EVariantError("Variable index out of bound");
  return *fItems[index];
}

TSlot* TRunStack::Reserve(int count) {
  if (fSegments.empty())
    fSegments.push_back({std::make_unique<TSlot[]>(1024), 1024, 0});
  fMarks.emplace_back(fCurrent, fSegments[fCurrent].Top);
  while (fSegments[fCurrent].Top + count > fSegments[fCurrent].Size) {
    ++fCurrent;
    if (fCurrent == fSegments.size()) {
      int size = std::max(1024, count);
      fSegments.push_back({std::make_unique<TSlot[]>(size), size, 0});
    }
    fSegments[fCurrent].Top = 0;
  }
  TSlot* base = fSegments[fCurrent].Slots.get() + fSegments[fCurrent].Top;
  fSegments[fCurrent].Top += count;
  return base;
}

void TRunStack::Release(TSlot*) {
  auto [segment, top] = fMarks.back();
  fMarks.pop_back();
  fCurrent = segment;
  fSegments[fCurrent].Top = top;
}

} // namespace qev::client
