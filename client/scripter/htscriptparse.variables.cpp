// Script variables, scopes and the evaluation stack.
#include "client/scripter/htscriptparse.variables.h"

#include "client/scripter/htscriptparse.h"
#include "common/asciicase.h"

namespace qev::client {

// Script variables are kept per scope in order of addition and found by name without regard to
// ASCII case. A look-up compares hashes first and texts only when the hashes agree, so hashing
// must fold case just as SameText does. Each variable is allocated on its own, so pointers handed
// out stay good while the scope grows.
uint32_t NameHashOf(std::u16string_view name) {
  uint32_t hash = 2166136261u;
  for (char16_t c : name)
    hash = (hash ^ common::LowerAsciiChar(c)) * 16777619u;
  return hash;
}

std::u16string LowerName(std::u16string_view name) {
  return common::LowerAscii(name);
}

TLowerKey::TLowerKey(std::u16string_view name) : fSize(name.size()) {
  char16_t* to = fInline;
  // 48 characters still fit inline, 49 go to fLong; View makes the same test on fSize, so the two
  // must agree.
  if (fSize > std::size(fInline)) {
    fLong.resize(fSize);
    to = fLong.data();
  }
  std::transform(name.begin(), name.end(), to, common::LowerAsciiChar<char16_t>);
}

TExVariable::TExVariable(std::u16string name, TVarType dataType)
    : NameHash(NameHashOf(name)), DataType(dataType), Name(std::move(name)) {}

TObject* TExVariable::AsObject() {
  RunGetHook();
  // Tested before the type, so an integer 0 is reported as null, not as a wrong type.
  if (FValue.Payload32() == 0)
    RaiseScriptError(u"Object " + Name + u" is null");
  TVarType t = FValue.Type();
  if (t != varInteger && t != varInt64 && t != varObject)
    RaiseScriptError(u"Object instance expected");
  TObject* object = FValue.AsObject();
  // A nonzero handle still gives nil once its object was freed.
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

TExVariable* TExVariables::GetVariable(std::u16string_view name, uint32_t hash, bool add) {
  // The earliest match wins, since AddVariable accepts a name already present.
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
    // Pointers to the owner's hooks, not copies: a hook set later also takes effect, and the owner
    // must outlive its variables.
    v->fGetHook = &fOwner->OnGetVar;
    v->fSetHook = &fOwner->OnSetVar;
  }
  fItems.push_back(std::move(v));
  return fItems.back().get();
}

TExVariable* TExVariables::AddLocalVariable(std::u16string name, TVarType dataType) {
  auto v = std::make_unique<TExVariable>(std::move(name), dataType);
  // Text locals start as "" of their declared type; others stay empty until assigned. Locals get
  // no hooks.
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

} // namespace qev::client
