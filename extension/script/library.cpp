// Registration of host classes, functions and constants into a library.
#include "extension/script/library.h"

#include "extension/script/engine.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <mutex>

namespace qev::ext::script {

// Turns a host's registrations into tables that script engines look up by upper-cased name.
// Registration parses declarations, wraps handlers in exception guards and collects parse failures
// as texts, so one bad declaration drops only itself. Two parts are put off until needed: prepared
// functions, parsed one at a time at their first look-up, and deferred classes, filled together
// into a nested library. Both run under once flags, so const look-ups from several threads can
// trigger them. Error prefixes apply only to what is added after they are set. Constants are held
// as plain literals and become engine values on request.
Literal Literal::FromValue(const Value& v) {
  Literal l;
  switch (v.Kind()) {
  case ValueKind::Null:
    l.kind = Kind::Null;
    break;
  case ValueKind::Bool:
    l.kind = Kind::Bool;
    // A Bool shares the integer field as 0 or 1, and ToValue turns it back by testing for
    // non-zero.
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
  // Any other kind has no plain-data form; the literal stays Empty, and ToValue then gives a
  // default Value.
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

// Looks only among the members registered on this very class; ancestors are not searched here.
const MemberDef* ClassDef::FindOwn(const std::string& upperName) const {
  auto it = fByName.find(upperName);
  return it == fByName.end() ? nullptr : it->second;
}

// Wraps a handler so that exceptions derived from std::exception end at the host's report;
// anything else thrown passes through.
Handler GuardHandler(std::string prefix, Handler handler) {
  // A null handler must stay null: wrapped, it would look like a present one, and calling it would
  // throw from inside the guard.
  if (prefix.empty() || !handler)
    return handler;
  return [prefix = std::move(prefix), handler = std::move(handler)](Call& call) {
    try {
      handler(call);
    } catch (const std::exception& error) {
      // Without a report the error stays the script's, as for any other failed operation.
      if (!call.engine.OnHostError)
        throw;
      // The handler may have set a result before it threw, so it is cleared before the error is
      // reported.
      call.result = Value();
      call.engine.OnHostError(prefix + call.name, error.what());
    }
  };
}

ClassDef& ClassDef::SetErrorPrefixes(ErrorPrefixes prefixes) {
  fPrefixes = std::move(prefixes);
  return *this;
}

// Every registration of a member ends here: it sets the owner, applies the guards and indexes the
// member. The returned reference stays good while the class lives.
MemberDef& ClassDef::Add(MemberDef member) {
  member.owner = this;
  // The methods' prefix switches guarding on for the whole class; with it empty, getter and setter
  // prefixes have no effect.
  if (!fPrefixes.methods.empty()) {
    member.sig.errorPrefix = fPrefixes.methods;
    member.handler = GuardHandler(fPrefixes.methods, std::move(member.handler));
    member.getter = GuardHandler(fPrefixes.getters.empty() ? fPrefixes.methods : fPrefixes.getters,
                                 std::move(member.getter));
    member.setter = GuardHandler(fPrefixes.setters.empty() ? fPrefixes.methods : fPrefixes.setters,
                                 std::move(member.setter));
  }
  // Each member has its own allocation, so the pointers in the name index, the default property
  // and the first constructor survive growth of the vector.
  fMembers.push_back(std::make_unique<MemberDef>(std::move(member)));
  MemberDef& added = *fMembers.back();
  // A later member of the same name takes over the index entry; the earlier one stays in the list
  // but is no longer found by name.
  fByName[added.upperName] = &added;
  return added;
}

// Fills the signature and the look-up name together. On failure the declaration and its reason are
// recorded, and the caller must drop the member.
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
  // Set after parsing, because the parser writes into the same signature.
  m.sig.isConstructor = true;
  m.sig.isFunction = true;
  m.sig.resultKind = TypeKind::Object;
  MemberDef& added = Add(std::move(m));
  // Only the first constructor that parsed is remembered; later ones don't displace it.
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
  // Tested after the move above, so it sees the stored setter: no setter means read-only.
  m.readOnly = !m.setter;
  Add(std::move(m));
  return *this;
}

// Splits at commas and semicolons and drops blanks and tabs wherever they stand. Empty items are
// kept so that positions hold: "a,,b" gives "a", "", "b", and "a," gives "a", "". An empty list
// gives no items.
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
  // AddIndexProperty may refuse the member, so the count tells whether one was added. Without the
  // check, a refusal would make an unrelated last member the default, or read the back of an empty
  // list.
  size_t before = fMembers.size();
  AddIndexProperty(name, indexTypes, typeName, std::move(handler), readOnly);
  if (fMembers.size() > before)
    fDefault = fMembers.back().get();
  return *this;
}

// The event has one handler, guarded under the methods' prefix, as is that of an indexed property.
ClassDef& ClassDef::AddEvent(std::string_view name, std::string_view eventType, Handler handler) {
  MemberDef m;
  m.kind = MemberKind::Event;
  m.upperName = UpperName(name);
  m.typeName = eventType;
  m.handler = std::move(handler);
  Add(std::move(m));
  return *this;
}

// A prepared table: the names of its functions, sorted, made at the first look-up; each
// function's definition made at its own first look-up. Engines on several threads may look up
// at once.
struct Library::Prepared {
  std::span<const PreparedFunction> table;
  std::string errorPrefix;
  std::once_flag indexed;
  // Each name is a view into the table's own text, paired with its row, so the table's text must
  // outlive the library.
  std::vector<std::pair<std::string_view, size_t>> names;
  // Once flags can't be moved, hence a fixed array with one flag for each row of the table.
  std::unique_ptr<std::once_flag[]> made;
  std::unique_ptr<std::unique_ptr<FunctionDef>[]> defs;
  std::unique_ptr<std::string[]> errors;

  // The name a declaration declares, read without the rest of it.
  static std::string_view NameOf(std::string_view declaration) {
    // Skips the leading keyword, then takes letters, digits and underscores: "function Copy(s:
    // String)" starts at 9, stops at the bracket and gives "Copy". A text of a single word gives
    // that word, a blank one an empty name.
    size_t at = declaration.find_first_not_of(" \t");
    at = declaration.find_first_of(" \t", at == std::string_view::npos ? 0 : at);
    at = declaration.find_first_not_of(" \t", at == std::string_view::npos ? 0 : at);
    if (at == std::string_view::npos)
      return {};
    size_t end = at;
    while (end < declaration.size() &&
           (std::isalnum(static_cast<unsigned char>(declaration[end])) || declaration[end] == '_'))
      ++end;
    return declaration.substr(at, end - at);
  }

  // Names as written against each other or against an upper-case name: ASCII, case ignored.
  static bool Before(std::string_view a, std::string_view b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
      const char x = a[i] >= 'a' && a[i] <= 'z' ? static_cast<char>(a[i] - 32) : a[i];
      const char y = b[i] >= 'a' && b[i] <= 'z' ? static_cast<char>(b[i] - 32) : b[i];
      if (x != y)
        return x < y;
    }
    return a.size() < b.size();
  }

  const FunctionDef* Make(size_t i) {
    // A failed parse also counts as done: the definition stays null, the reason stays in errors,
    // and later calls return null without parsing again.
    std::call_once(made[i], [&] {
      auto f = std::make_unique<FunctionDef>();
      std::string error;
      if (!ParseDeclaration(table[i].declaration, f->sig, error)) {
        errors[i] = std::string(table[i].declaration) + ": " + error;
        return;
      }
      f->upperName = UpperName(f->sig.name);
      f->sig.errorPrefix = errorPrefix;
      f->sig.globalsLend = true;
      f->handler =
          GuardHandler(errorPrefix, table[i].handler ? Handler(table[i].handler) : nullptr);
      defs[i] = std::move(f);
    });
    return defs[i].get();
  }

  const FunctionDef* Find(const std::string& upper) {
    // Concurrent first look-ups wait here until the index is sorted; afterwards it is only read.
    std::call_once(indexed, [&] {
      names.reserve(table.size());
      for (size_t i = 0; i < table.size(); ++i)
        names.emplace_back(NameOf(table[i].declaration), i);
      std::sort(names.begin(), names.end(),
                [](const auto& a, const auto& b) { return Before(a.first, b.first); });
    });
    auto it = std::lower_bound(
        names.begin(), names.end(), upper,
        [](const auto& entry, const std::string& u) { return Before(entry.first, u); });
    // The search gives the first name not before the wanted one, which may be a different name.
    // Among Abs, Copy and Pos, "CHR" lands on Copy, but CHR is before Copy, so nothing is found.
    if (it == names.end() || Before(upper, it->first))
      return nullptr;
    return Make(it->second);
  }
};

struct Library::Deferred {
  std::vector<std::string> names;
  void (*fill)(Library&);
  std::once_flag filled;
  std::unique_ptr<Library> classes;

  const Library* For(const std::string& upper) {
    // Checking the list first keeps a look-up of an unlisted name from triggering the fill.
    if (!std::binary_search(names.begin(), names.end(), upper))
      return nullptr;
    return &All();
  }
  const Library& All() {
    std::call_once(filled, [&] {
      // If the fill throws, the once flag stays unset and the next look-up starts again with a
      // fresh library.
      classes = std::make_unique<Library>();
      fill(*classes);
    });
    return *classes;
  }
};

Library::Library() = default;
// Defined here, where Prepared and Deferred are complete types, as their unique_ptr members need
// for deletion.
Library::~Library() = default;

void Library::AddPreparedFunctions(std::span<const PreparedFunction> table) {
  fPrepared = std::make_unique<Prepared>();
  fPrepared->table = table;
  // The prefix is copied now, so SetFunctionErrorPrefix must be called before this to guard the
  // table's functions.
  fPrepared->errorPrefix = fFunctionPrefix;
  fPrepared->made = std::make_unique<std::once_flag[]>(table.size());
  fPrepared->defs = std::make_unique<std::unique_ptr<FunctionDef>[]>(table.size());
  fPrepared->errors = std::make_unique<std::string[]>(table.size());
}

// Only FindClass and Errors reach into the nested library; functions, constants, types, objects
// and extensions that the fill registers there are not found through this one.
void Library::AddDeferredClasses(std::vector<std::string> names, void (*fill)(Library&)) {
  fDeferred = std::make_unique<Deferred>();
  // The look-up is a binary search over these names, so they must be sorted.
  std::sort(names.begin(), names.end());
  fDeferred->names = std::move(names);
  fDeferred->fill = fill;
}

// Forces every prepared declaration to be parsed and the deferred classes to be filled, giving up
// the saving of reading them late.
std::vector<std::string> Library::Errors() const {
  std::vector<std::string> all = fErrors;
  if (fPrepared)
    for (size_t i = 0; i < fPrepared->table.size(); ++i)
      if (!fPrepared->Make(i))
        all.push_back(fPrepared->errors[i]);
  if (fDeferred)
    for (const std::string& e : fDeferred->All().Errors())
      all.push_back(e);
  return all;
}

ClassDef& Library::AddClass(std::string_view name, std::string_view ancestor) {
  std::string upper = UpperName(name);
  auto& slot = fClasses[upper];
  // Registering a name again destroys the earlier class, so references to it must not be used
  // afterwards.
  slot = std::make_unique<ClassDef>(std::string(name), UpperName(ancestor), false);
  // The class records its parse failures straight into this library's list; the library can't be
  // copied, so the address holds.
  slot->fErrors = &fErrors;
  return *slot;
}

ClassDef& Library::ExtendClass(std::string_view name) {
  // Extensions are kept in a list in registration order, so one class may be extended several
  // times, and FindClass doesn't return them.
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
  // A second function of the same name replaces the first, whatever its parameters.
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
    // The ordinal advances for empty items too, so "a,,b" gives a = 0 and b = 2 with no constant
    // for 1.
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
  // Enumerations and sets register their type in this same map, so the last registration of a name
  // decides its kind.
  fTypes[UpperName(name)] = kind;
}

void Library::AddObject(std::string_view name, void* instance, std::string_view className) {
  // The instance is kept as a bare pointer that the library never frees. The class name is
  // upper-cased to suit FindClass and isn't checked here.
  fObjects[UpperName(name)] = ObjectDef{std::string(name), UpperName(className), instance};
}

template <typename Map>
static auto FindIn(const Map& map, const std::string& key) -> decltype(&map.begin()->second) {
  auto it = map.find(key);
  return it == map.end() ? nullptr : &it->second;
}

const ClassDef* Library::FindClass(const std::string& upper) const {
  auto it = fClasses.find(upper);
  if (it != fClasses.end())
    return it->second.get();
  // Classes registered directly win over deferred ones. A listed name that the fill did not
  // register still ends in null.
  const Library* deferred = fDeferred ? fDeferred->For(upper) : nullptr;
  return deferred ? deferred->FindClass(upper) : nullptr;
}
const FunctionDef* Library::FindFunction(const std::string& upper) const {
  // Functions added one by one come first, so they hide a prepared function of the same name.
  if (const FunctionDef* f = FindIn(fFunctions, upper))
    return f;
  return fPrepared ? fPrepared->Find(upper) : nullptr;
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
