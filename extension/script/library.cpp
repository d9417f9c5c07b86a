// Registration of host classes, functions and constants into a library.
#include "extension/script/library.h"

#include "extension/script/engine.h"

#include <exception>

namespace qev::ext::script {

Literal Literal::FromValue(const Value& v) {
  Literal l;
  switch (v.Kind()) {
  case ValueKind::Null:
    l.kind = Kind::Null;
    break;
  case ValueKind::Bool:
    l.kind = Kind::Bool;
    l.i = v.RawBool();
    break;
  case ValueKind::Int:
    l.kind = Kind::Int;
    l.i = v.RawInt();
    break;
  case ValueKind::Double:
    l.kind = Kind::Double;
    l.d = v.RawDouble();
    break;
  case ValueKind::String:
    l.kind = Kind::String;
    l.s = v.RawString();
    break;
  default:
    break;
  }
  return l;
}

Value Literal::ToValue() const {
  switch (kind) {
  case Kind::Empty:
    return {};
  case Kind::Null:
    return Value::Null();
  case Kind::Bool:
    return Value(i != 0);
  case Kind::Int:
    return Value(i);
  case Kind::Double:
    return Value(d);
  case Kind::String:
    return Value(s);
  }
  return {};
}

const MemberDef* ClassDef::FindOwn(const std::string& upperName) const {
  auto it = fByName.find(upperName);
  return it == fByName.end() ? nullptr : it->second;
}

Handler GuardHandler(std::string prefix, Handler handler) {
  if (prefix.empty() || !handler)
    return handler;
  return [prefix = std::move(prefix), handler = std::move(handler)](Call& call) {
    try {
      handler(call);
    } catch (const std::exception& error) {
      // Without a report the error stays the script's, as for any other failed operation.
      if (!call.engine.OnHostError)
        throw;
      call.result = Value();
      call.engine.OnHostError(prefix + call.name, error.what());
    }
  };
}

ClassDef& ClassDef::SetErrorPrefixes(ErrorPrefixes prefixes) {
  fPrefixes = std::move(prefixes);
  return *this;
}

MemberDef& ClassDef::Add(MemberDef member) {
  member.owner = this;
  if (!fPrefixes.methods.empty()) {
    member.sig.errorPrefix = fPrefixes.methods;
    member.handler = GuardHandler(fPrefixes.methods, std::move(member.handler));
    member.getter = GuardHandler(fPrefixes.getters.empty() ? fPrefixes.methods : fPrefixes.getters,
                                 std::move(member.getter));
    member.setter = GuardHandler(fPrefixes.setters.empty() ? fPrefixes.methods : fPrefixes.setters,
                                 std::move(member.setter));
  }
  fMembers.push_back(std::make_unique<MemberDef>(std::move(member)));
  MemberDef& added = *fMembers.back();
  fByName[added.upperName] = &added;
  return added;
}

static bool ParseInto(std::string_view declaration, MemberDef& m,
                      std::vector<std::string>* errors) {
  std::string error;
  if (ParseDeclaration(declaration, m.sig, error)) {
    m.upperName = UpperName(m.sig.name);
    return true;
  }
  if (errors)
    errors->push_back(std::string(declaration) + ": " + error);
  return false;
}

ClassDef& ClassDef::AddConstructor(std::string_view declaration, Handler handler) {
  MemberDef m;
  m.kind = MemberKind::Constructor;
  m.handler = std::move(handler);
  if (!ParseInto(declaration, m, fErrors))
    return *this;
  m.sig.isConstructor = true;
  m.sig.isFunction = true;
  m.sig.resultKind = TypeKind::Object;
  MemberDef& added = Add(std::move(m));
  if (!fFirstConstructor)
    fFirstConstructor = &added;
  return *this;
}

ClassDef& ClassDef::AddMethod(std::string_view declaration, Handler handler) {
  MemberDef m;
  m.kind = MemberKind::Method;
  m.handler = std::move(handler);
  if (ParseInto(declaration, m, fErrors))
    Add(std::move(m));
  return *this;
}

ClassDef& ClassDef::AddProperty(std::string_view name, std::string_view typeName, Handler getter,
                                Handler setter) {
  MemberDef m;
  m.kind = MemberKind::Property;
  m.upperName = UpperName(name);
  m.typeName = typeName;
  m.getter = std::move(getter);
  m.setter = std::move(setter);
  m.readOnly = !m.setter;
  Add(std::move(m));
  return *this;
}

static std::vector<std::string> SplitList(std::string_view list) {
  std::vector<std::string> out;
  std::string item;
  for (char c : list) {
    if (c == ',' || c == ';') {
      out.push_back(item);
      item.clear();
    } else if (c != ' ' && c != '\t') {
      item += c;
    }
  }
  if (!item.empty() || !out.empty())
    out.push_back(item);
  return out;
}

ClassDef& ClassDef::AddIndexProperty(std::string_view name, std::string_view indexTypes,
                                     std::string_view typeName, Handler handler, bool readOnly) {
  MemberDef m;
  m.kind = MemberKind::IndexedProperty;
  m.upperName = UpperName(name);
  m.typeName = typeName;
  m.indexTypes = SplitList(indexTypes);
  m.handler = std::move(handler);
  m.readOnly = readOnly;
  if (m.indexTypes.empty()) {
    if (fErrors)
      fErrors->push_back(std::string(name) + ": an indexed property needs an index type");
    return *this;
  }
  Add(std::move(m));
  return *this;
}

ClassDef& ClassDef::AddDefaultProperty(std::string_view name, std::string_view indexTypes,
                                       std::string_view typeName, Handler handler, bool readOnly) {
  size_t before = fMembers.size();
  AddIndexProperty(name, indexTypes, typeName, std::move(handler), readOnly);
  if (fMembers.size() > before)
    fDefault = fMembers.back().get();
  return *this;
}

ClassDef& ClassDef::AddEvent(std::string_view name, std::string_view eventType, Handler handler) {
  MemberDef m;
  m.kind = MemberKind::Event;
  m.upperName = UpperName(name);
  m.typeName = eventType;
  m.handler = std::move(handler);
  Add(std::move(m));
  return *this;
}

ClassDef& Library::AddClass(std::string_view name, std::string_view ancestor) {
  std::string upper = UpperName(name);
  auto& slot = fClasses[upper];
  slot = std::make_unique<ClassDef>(std::string(name), UpperName(ancestor), false);
  slot->fErrors = &fErrors;
  return *slot;
}

ClassDef& Library::ExtendClass(std::string_view name) {
  fExtensions.push_back(std::make_unique<ClassDef>(std::string(name), std::string(), true));
  fExtensions.back()->fErrors = &fErrors;
  return *fExtensions.back();
}

bool Library::AddMethod(std::string_view declaration, Handler handler) {
  FunctionDef f;
  std::string error;
  if (!ParseDeclaration(declaration, f.sig, error)) {
    fErrors.push_back(std::string(declaration) + ": " + error);
    return false;
  }
  f.upperName = UpperName(f.sig.name);
  f.sig.errorPrefix = fFunctionPrefix;
  f.handler = GuardHandler(fFunctionPrefix, std::move(handler));
  std::string key = f.upperName;
  fFunctions[key] = std::move(f);
  return true;
}

void Library::AddConst(std::string_view name, std::string_view typeName, Literal value) {
  fConsts[UpperName(name)] = ConstDef{std::string(name), std::string(typeName), std::move(value)};
}

void Library::AddEnum(std::string_view typeName, std::string_view names) {
  fTypes[UpperName(typeName)] = TypeKind::Int;
  int64_t ordinal = 0;
  for (const std::string& n : SplitList(names)) {
    Literal l;
    l.kind = Literal::Kind::Int;
    l.i = ordinal++;
    if (!n.empty())
      AddConst(n, typeName, l);
  }
}

void Library::AddEnumSet(std::string_view typeName, std::string_view names) {
  fTypes[UpperName(typeName)] = TypeKind::Int;
  int bit = 0;
  for (const std::string& n : SplitList(names)) {
    Literal l;
    l.kind = Literal::Kind::Int;
    l.i = int64_t{1} << (bit++ & 62);
    if (!n.empty())
      AddConst(n, typeName, l);
  }
}

void Library::AddType(std::string_view name, TypeKind kind) {
  fTypes[UpperName(name)] = kind;
}

void Library::AddObject(std::string_view name, void* instance, std::string_view className) {
  fObjects[UpperName(name)] = ObjectDef{std::string(name), UpperName(className), instance};
}

template <typename Map>
static auto FindIn(const Map& map, const std::string& key) -> decltype(&map.begin()->second) {
  auto it = map.find(key);
  return it == map.end() ? nullptr : &it->second;
}

const ClassDef* Library::FindClass(const std::string& upper) const {
  auto it = fClasses.find(upper);
  return it == fClasses.end() ? nullptr : it->second.get();
}
const FunctionDef* Library::FindFunction(const std::string& upper) const {
  return FindIn(fFunctions, upper);
}
const ConstDef* Library::FindConst(const std::string& upper) const {
  return FindIn(fConsts, upper);
}
const ObjectDef* Library::FindObject(const std::string& upper) const {
  return FindIn(fObjects, upper);
}
const TypeKind* Library::FindType(const std::string& upper) const {
  return FindIn(fTypes, upper);
}

} // namespace qev::ext::script
