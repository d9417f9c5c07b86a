// The registration side of host classes: reading declaration texts, storing classes, methods,
// overloads and properties, the look-up rules scripts depend on, and the single path by which a
// registered host routine runs.
#include "client/scripter/htscriptparse.registry.h"

#include "client/scripter/htscriptparse.hostcalls.h"
#include "client/scripter/htscriptparse.hostdecl.h"
#include "client/scripter/htscriptparse.varcodes.h"
#include "common/utf.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace qev::client {

namespace {

// Reads the plain forms of a declaration's parameter list and result the way the compiler's
// parser reads them; gives up (and leaves the text to that parser) at anything else.
class TSignatureScanner {
public:
  TSignatureScanner(const THtScriptParser& reader, std::u16string_view text)
      : fReader(reader), fText(text) {}

  bool Scan(THostSignature& out) {
    SkipBlanks();
    if (Peek() == u'(') {
      ++fPos;
      if (!ScanParams(out))
        return false;
      SkipBlanks();
    }
    if (Peek() == u':') {
      ++fPos;
      if (!ScanType(out.ResultType, out.ResultClass))
        return false;
      SkipBlanks();
    }
    return fPos == fText.size();
  }

private:
  enum class TWordKind : uint8_t { Name, VarPrefix, OtherPrefix, Type, Other };

  char16_t Peek() const { return fPos < fText.size() ? fText[fPos] : u'\0'; }
  void SkipBlanks() {
    while (fPos < fText.size() && (fText[fPos] == u' ' || fText[fPos] == u'\t' ||
                                   fText[fPos] == u'\r' || fText[fPos] == u'\n'))
      ++fPos;
  }
  static bool IsLetter(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
  }
  // A word of ASCII letters, digits and "_" that no dot or other identifier character follows
  // (those join words or names the scanner leaves to the parser). Sets the word and its lower
  // case.
  bool ReadWord() {
    SkipBlanks();
    const size_t start = fPos;
    if (!IsLetter(Peek()))
      return false;
    while (IsLetter(Peek()) || (Peek() >= u'0' && Peek() <= u'9'))
      ++fPos;
    if (Peek() == u'.' || Peek() >= 0x80)
      return false;
    if (fPos - start > std::size(fLowerBuffer))
      return false;
    fWord = fText.substr(start, fPos - start);
    for (size_t i = 0; i < fWord.size(); ++i) {
      const char16_t c = fWord[i];
      fLowerBuffer[i] = c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + (u'a' - u'A')) : c;
    }
    fLower = std::u16string_view(fLowerBuffer, fWord.size());
    return true;
  }
  // After a blank: the end of a parameter group.
  bool AtGroupEnd() {
    SkipBlanks();
    return Peek() == u';' || Peek() == u')';
  }
  // A default value of the forms the parser's constant reader takes without looking anything up:
  // a text without doubled quotes, a whole number of a few digits, true, false, nil, null.
  bool ScanDefault(Variant& value) {
    SkipBlanks();
    if (Peek() == u'\'') {
      const size_t close = fText.find(u'\'', fPos + 1);
      if (close == std::u16string_view::npos ||
          (close + 1 < fText.size() && fText[close + 1] == u'\''))
        return false;
      value =
          Variant::OfString(varUString, std::u16string(fText.substr(fPos + 1, close - fPos - 1)));
      fPos = close + 1;
      return AtGroupEnd();
    }
    if (Peek() == u'-' || (Peek() >= u'0' && Peek() <= u'9')) {
      const bool negative = Peek() == u'-';
      if (negative)
        ++fPos;
      int32_t number = 0;
      int digits = 0;
      for (; Peek() >= u'0' && Peek() <= u'9'; ++fPos, ++digits) {
        if (digits == 9)
          return false;
        number = number * 10 + (Peek() - u'0');
      }
      if (digits == 0)
        return false;
      value = Variant::OfInt(varInteger, negative ? -number : number);
      return Peek() != u'.' && !IsLetter(Peek()) && Peek() < 0x80 && AtGroupEnd();
    }
    if (!ReadWord())
      return false;
    const TReservedRec* w = FindReservedWord(fLower);
    if (w && w->TT == ttBoolValue)
      value = Variant(fLower == u"true");
    else if (!w && fLower == u"nil")
      value = Variant::OfHandle(0);
    else if (!w && fLower == u"null")
      value = Variant::Null();
    else
      return false;
    return AtGroupEnd();
  }
  TWordKind KindOfWord() const {
    const TReservedRec* w = FindReservedWord(fLower);
    if (!w)
      return TWordKind::Name;
    if (w->TT == ttReserved)
      return w->RT == rtVar ? TWordKind::VarPrefix : TWordKind::OtherPrefix;
    if (w->TT == ttVarType)
      return TWordKind::Type;
    return TWordKind::Other;
  }
  // A type name as the parser's type reader takes it, "array of" and "set of" left to the
  // parser.
  bool ScanType(TVarType& type, TScriptClass*& cls) {
    if (!ReadWord())
      return false;
    const TWordKind kind = KindOfWord();
    if (kind != TWordKind::Name && kind != TWordKind::Type)
      return false;
    type = DataTypeFromName(fLower);
    cls = nullptr;
    if (type == varArray || fLower == u"set")
      return false;
    if (type == varObject)
      cls = fReader.FindClass(fWord);
    return true;
  }
  // Groups of names separated by ";", each "[var|const|...] a, b [: type [= default]]".
  bool ScanParams(THostSignature& out) {
    size_t groupStart = 0;
    out.Params.reserve(4); // most routines take fewer
    SkipBlanks();
    if (Peek() == u';')
      return false; // the parser wants a name or ")" first
    while (Peek() != u')') {
      if (Peek() == u';') {
        ++fPos;
        SkipBlanks();
        continue;
      }
      if (!ReadWord())
        return false;
      TWordKind kind = KindOfWord();
      bool isVar = false;
      if (kind == TWordKind::VarPrefix || kind == TWordKind::OtherPrefix) {
        isVar = kind == TWordKind::VarPrefix;
        if (!ReadWord())
          return false;
        kind = KindOfWord();
      }
      if (kind != TWordKind::Name || out.Params.size() >= static_cast<size_t>(MaxParams))
        return false;
      TFuncParam param;
      param.Name.assign(fWord);
      param.VarFlag = isVar;
      out.Params.push_back(std::move(param));
      SkipBlanks();
      if (Peek() == u',') {
        ++fPos;
        continue;
      }
      bool hasDefault = false;
      if (Peek() == u':') {
        ++fPos;
        TVarType code;
        TScriptClass* cls;
        if (!ScanType(code, cls))
          return false;
        for (size_t i = groupStart; i < out.Params.size(); ++i) {
          if (out.Params[i].ParamType == varEmpty) {
            out.Params[i].ParamType = code;
            out.Params[i].ParamClass = cls;
          }
        }
        SkipBlanks();
        if (Peek() == u'=') {
          ++fPos;
          if (Peek() == u'>' || Peek() == u'=' || !ScanDefault(out.Params.back().DefaultValue))
            return false;
          hasDefault = true;
        }
      }
      if (Peek() != u';' && Peek() != u')')
        return false;
      if (!hasDefault)
        out.MinParamCount = static_cast<int>(out.Params.size());
      groupStart = out.Params.size();
    }
    ++fPos;
    out.ParamCount = static_cast<int>(out.Params.size());
    return true;
  }

  const THtScriptParser& fReader;
  std::u16string_view fText;
  size_t fPos = 0;
  std::u16string_view fWord;
  std::u16string_view fLower;
  char16_t fLowerBuffer[64];
};

// A parser that only reads declaration texts: it sees the classes of the engine it registers
// into, and never owns what it reads.
class TDeclarationReader : public THtScriptParser {
public:
  explicit TDeclarationReader(THtScriptParser& engine)
      : THtScriptParser(std::u16string(), GlobalTag{}) {
    // Type names resolve against the global engine, where every host class registers.
    ScriptGlobal =
        engine.ScriptGlobal ? engine.ScriptGlobal : &GetScriptGlobalUnderConstruction(engine);
  }
  // `rest` is the declaration from its parameter list on. The library declares many routines
  // alike (a property's getter and setter of each type, "(s: string): string"), so a signature
  // read once is taken again; only one that cannot read differently later is kept: a class name
  // or a default value (which may name a constant) resolves against what is registered by then.
  const THostSignature& Read(std::u16string_view rest) {
    if (auto it = fSeen.find(rest); it != fSeen.end())
      return it->second;
    // Almost every declaration is a plain one the scanner reads; reading it through the
    // compiler's parser was most of what registering the client's units cost.
    fLast = THostSignature();
    if (!TSignatureScanner(*this, rest).Scan(fLast))
      fLast = Parse(rest);
    const bool lasting =
        fLast.ResultType != varObject &&
        std::all_of(fLast.Params.begin(), fLast.Params.end(), [](const TFuncParam& p) {
          return p.ParamType != varObject && p.DefaultValue.IsEmpty();
        });
    if (lasting)
      return fSeen.emplace(std::u16string(rest), std::move(fLast)).first->second;
    return fLast;
  }
  // The compiler's own reading of a declaration (a function heading of an interface part).
  THostSignature Parse(std::u16string_view rest) {
    std::u16string source = u"function qev_host_decl";
    source.append(rest);
    source += u';';
    auto tokenizer = std::make_unique<TScriptTokenizer>(std::move(source), this);
    tokenizer->IsTemp = true;
    tokenizer->ParseBlock = tpbInterface;
    Tokenizer = std::move(tokenizer);
    Tokenizer->NextNonSpace();
    TScriptFunc* f = ParseFunction(true, false);
    auto it = Procedures.find(f->FunName);
    std::unique_ptr<TScriptFunc> owned = std::move(it->second);
    Procedures.erase(it);
    THostSignature read;
    read.Params = std::move(owned->Params);
    read.ParamCount = owned->ParamCount;
    read.MinParamCount = owned->MinParamCount;
    read.ResultType = owned->ResultType;
    read.ResultClass = owned->ResultClass;
    return read;
  }

private:
  TNameTable<THostSignature> fSeen;
  THostSignature fLast;
  // The global engine registers its library before GetScriptGlobal returns it; it is the one
  // engine without a global of its own.
  static THtScriptGlobal& GetScriptGlobalUnderConstruction(THtScriptParser& engine) {
    return dynamic_cast<THtScriptGlobal&>(engine);
  }
};

bool IsIntegerCode(TVarType t) {
  return t == varSmallint || t == varInteger || (t >= varShortInt && t <= varUInt64);
}
bool IsStringCode(TVarType t) {
  return t == varOleStr || t == 72 || t == varString || t == varUString;
}

} // namespace

THtHostFunc::THtHostFunc() : TScriptFunc(true) {
  // Calls by name (global functions) come through TScriptFunc::Run, which has already opened
  // the call frame.
  MagicFunc = [this](THtScriptParser& sender, TSlot* args, int count, Variant& result) {
    CallHostFunc(sender, *this, nullptr, args, count, result);
  };
}

std::u16string HostString(const Variant& v) {
  if (v.IsEmptyOrNull())
    return {};
  return v.AsString();
}

const Variant& HostArgumentRef(const TScriptFunc& func, TSlot* args, int count, int index,
                               Variant& fallback) {
  if (index < count) {
    if (args[index].Var)
      args[index].Var->RunGetHook();
    return args[index].Get();
  }
  if (index >= static_cast<int>(func.Params.size()))
    return fallback;
  const TFuncParam& param = func.Params[index];
  if (!param.DefaultValue.IsEmpty())
    return param.DefaultValue;
  fallback = ZeroOfType(param.ParamType, true);
  return fallback;
}

Variant HostArgument(const TScriptFunc& func, TSlot* args, int count, int index) {
  Variant fallback;
  return HostArgumentRef(func, args, count, index, fallback);
}

void HostWriteBack(TSlot* args, int count, int index, Variant value) {
  if (index >= count)
    return;
  if (args[index].Var)
    args[index].Var->SetValue(std::move(value));
  else
    args[index].Tmp = std::move(value);
}

void ThrowCastError(const TObject& object, const TScriptFunc& func, int index) {
  std::u16string target = u"TObject";
  if (index < 0 && func.ClassPtr)
    target = func.ClassPtr->Name;
  else if (index >= 0 && index < static_cast<int>(func.Params.size()) &&
           func.Params[index].ParamClass)
    target = func.Params[index].ParamClass->Name;
  RaiseScriptError(u"Cannot cast " + object.ClassName() + u" to " + target + u" when calling " +
                   func.Name);
}

std::optional<THostSignature> ScanHostSignature(const THtScriptParser& reader,
                                                std::u16string_view rest) {
  THostSignature read;
  if (!TSignatureScanner(reader, rest).Scan(read))
    return std::nullopt;
  return read;
}

THostSignature ParseHostSignature(THtScriptParser& engine, std::u16string_view rest) {
  TDeclarationReader reader(engine);
  return reader.Parse(rest);
}

namespace {

// The name a routine's declaration text gives, before its parameters or result.
std::u16string_view DeclaredName(std::u16string_view declaration) {
  std::u16string_view name = declaration.substr(0, declaration.find_first_of(u"(:;"));
  while (!name.empty() && name.back() == u' ')
    name.remove_suffix(1);
  while (!name.empty() && name.front() == u' ')
    name.remove_prefix(1);
  return name;
}

} // namespace

std::unique_ptr<THtHostFunc> ParseHostDeclaration(THtScriptParser& engine,
                                                  std::u16string_view declaration) {
  // The routine's own name is read aside, so that a method may share a global function's name.
  const std::u16string_view text(declaration);
  const size_t end = std::min(text.find_first_of(u"(:;"), text.size());
  const std::u16string_view name = DeclaredName(text);
  const std::u16string_view rest = text.substr(end);
  const THostSignature* parsed = nullptr;
  try {
    if (name.empty())
      RaiseScriptError(u"Function name expected");
    if (!engine.HostDeclarationReader)
      engine.HostDeclarationReader = std::make_unique<TDeclarationReader>(engine);
    parsed = &static_cast<TDeclarationReader&>(*engine.HostDeclarationReader).Read(rest);
  } catch (const ScriptException& e) {
    // A failed read may leave the reader half-way through; the next declaration gets a new one.
    engine.HostDeclarationReader.reset();
    RaiseScriptError(u"Error registering function " + std::u16string(declaration) + u": " +
                     e.Message());
  }
  auto func = std::make_unique<THtHostFunc>();
  func->SetName(std::u16string(name));
  func->Owner = &engine;
  func->Params = parsed->Params;
  func->ParamCount = parsed->ParamCount;
  func->MinParamCount = parsed->MinParamCount;
  func->ResultType = parsed->ResultType;
  func->ResultClass = parsed->ResultClass;
  const std::u16string_view kind = func->ResultType != varEmpty ? u"function " : u"procedure ";
  func->Declaration.reserve(kind.size() + declaration.size());
  func->Declaration.append(kind).append(declaration);
  return func;
}

namespace {

std::atomic<uint64_t> gRegistrationStamp{0};

uint64_t NextRegistrationStamp() {
  return gRegistrationStamp.fetch_add(1, std::memory_order_relaxed) + 1;
}

THtScriptGlobal* GlobalOf(THtScriptParser& engine) {
  return engine.ScriptGlobal ? engine.ScriptGlobal : dynamic_cast<THtScriptGlobal*>(&engine);
}

std::recursive_mutex& PendingMembersLockWithoutGlobal() {
  static std::recursive_mutex lock;
  return lock;
}

// Runs `work` where the class's waiting members may be touched: as a registration of the global
// engine, or, for an engine without one, under a lock of its own. A template, not a
// std::function: every member looked up while members wait comes through here, and a function
// object made for each was a heap block each.
template <typename F> void WithPendingMembers(THtScriptParser& engine, F&& work) {
  if (THtScriptGlobal* global = GlobalOf(engine)) {
    THtScriptGlobal::TRegistrationScope registering(*global);
    work();
    return;
  }
  std::lock_guard guard(PendingMembersLockWithoutGlobal());
  work();
}

// A class named by a declaration, as the declaration would have found it when it was
// registered: a class that came later was not there yet, and the one it replaced under that
// name was.
TScriptClass* ClassAsRegisteredAt(THtScriptParser& engine, TScriptClass* cls, uint64_t stamp) {
  while (cls && cls->RegisteredAt > stamp) {
    const std::u16string key = LowerName(u"earlier." + cls->Name);
    TScriptClass* earlier = nullptr;
    for (THtScriptParser* owner : {&engine, static_cast<THtScriptParser*>(engine.ScriptGlobal)}) {
      if (!owner || earlier)
        continue;
      if (auto it = owner->Classes.find(key); it != owner->Classes.end())
        earlier = it->second.get();
    }
    cls = earlier == cls ? nullptr : earlier;
  }
  return cls;
}

std::unique_ptr<THtHostFunc> ReadPendingRoutine(THtScriptParser& engine,
                                                std::u16string_view declaration, uint64_t stamp) {
  auto func = ParseHostDeclaration(engine, declaration);
  func->ResultClass = ClassAsRegisteredAt(engine, func->ResultClass, stamp);
  for (TFuncParam& param : func->Params)
    param.ParamClass = ClassAsRegisteredAt(engine, param.ParamClass, stamp);
  return func;
}

void ApplyPendingProperty(THtScriptParser& engine, TScriptClass& cls, THtPendingMember& m) {
  const std::u16string name(m.Text);
  const std::u16string type(m.Type);
  const std::u16string indexType(m.IndexType);
  THtClassProperty& prop = AddProperty(engine, cls, name, type, indexType, m.IsDefault);
  std::u16string getterText, setterText;
  if (m.Form == THostMemberForm::Event) {
    getterText = name + u": TObject";
    setterText = name + u"__set(v: variant)";
  } else if (m.Indexed) {
    getterText = name + u"(index: " + indexType + u"): " + type;
    setterText = name + u"__set(index: " + indexType + u"; v: " + type + u")";
  } else {
    getterText = name + u": " + type;
    setterText = name + u"__set(v: " + type + u")";
  }
  auto getter = ReadPendingRoutine(engine, getterText, m.Stamp);
  getter->IsMethod = true;
  getter->Invoke = std::move(m.Invoke);
  prop.Getter = AddHostMethod(cls, std::move(getter));
  if (m.SetInvoke) {
    auto setter = ReadPendingRoutine(engine, setterText, m.Stamp);
    setter->IsMethod = true;
    setter->Invoke = std::move(m.SetInvoke);
    prop.Setter = AddHostMethod(cls, std::move(setter));
  }
  if (m.Form == THostMemberForm::Field)
    prop.Declaration = u"field " + name + u": " + type;
  else if (m.Form == THostMemberForm::Event)
    prop.Declaration = u"event " + name;
}

void ApplyPendingMember(THtScriptParser& engine, TScriptClass& cls, THtPendingMember& m) {
  switch (m.Form) {
  case THostMemberForm::Constructor:
  case THostMemberForm::InitConstructor:
  case THostMemberForm::Method:
  case THostMemberForm::Destructor:
  case THostMemberForm::ClassMethod: {
    auto func = ReadPendingRoutine(engine, m.Text, m.Stamp);
    if (m.Form == THostMemberForm::Constructor || m.Form == THostMemberForm::InitConstructor) {
      func->Declaration = u"constructor " + std::u16string(m.Text);
      func->IsConstructor = true;
      func->ResultType = varObject;
      func->ResultClass = &cls;
      func->InitialisesInstance = m.Form == THostMemberForm::InitConstructor;
    } else if (m.Form == THostMemberForm::ClassMethod) {
      func->ClassPtr = &cls;
    } else {
      func->IsMethod = true;
      func->IsDestructor = m.Form == THostMemberForm::Destructor;
    }
    func->AutoFreeResult = m.AutoFreeResult;
    func->Invoke = std::move(m.Invoke);
    AddHostMethod(cls, std::move(func));
    return;
  }
  case THostMemberForm::Property:
  case THostMemberForm::Field:
  case THostMemberForm::Event:
    ApplyPendingProperty(engine, cls, m);
    return;
  case THostMemberForm::SeeOnlyArguments:
    for (std::u16string_view names = m.Text; !names.empty();) {
      const size_t comma = std::min(names.find(u','), names.size());
      const std::u16string name(names.substr(0, comma));
      names.remove_prefix(std::min(comma + 1, names.size()));
      auto it = cls.Overloads.find(name);
      if (it == cls.Overloads.end())
        throw std::invalid_argument("No such member to mark as seeing only its arguments");
      for (TScriptFunc* f : it->second)
        f->SeesOnlyArguments = true;
    }
    return;
  }
}

// The name a member waits under: a property's setter ("name__set") with the property.
std::u16string_view GroupName(std::u16string_view name) {
  constexpr std::u16string_view setter = u"__set";
  if (name.size() > setter.size() && SameText(name.substr(name.size() - setter.size()), setter))
    name.remove_suffix(setter.size());
  return name;
}

// Within the member's own text, which lives as long as the member.
std::u16string_view WaitingName(const THtPendingMember& m) {
  switch (m.Form) {
  case THostMemberForm::Property:
  case THostMemberForm::Field:
  case THostMemberForm::Event:
  case THostMemberForm::SeeOnlyArguments:
    return GroupName(m.Text);
  default:
    return GroupName(DeclaredName(m.Text));
  }
}

// Files the member under its name; a mark of several names becomes one mark per name, in its
// place, so that each is read with the members it marks. Returns the member after it.
std::list<THtPendingMember>::iterator IndexPendingMember(THtPendingMembers& pending,
                                                         std::list<THtPendingMember>::iterator at) {
  if (at->Form == THostMemberForm::SeeOnlyArguments && at->Text.find(u',') != at->Text.npos) {
    for (std::u16string_view names = at->Text; !names.empty();) {
      const size_t comma = std::min(names.find(u','), names.size());
      THtPendingMember one;
      one.Form = THostMemberForm::SeeOnlyArguments;
      one.Stamp = at->Stamp;
      one.Text = one.Keep(std::u16string(names.substr(0, comma)), THtPendingMember::TextSlot);
      names.remove_prefix(std::min(comma + 1, names.size()));
      const auto added = pending.Members.insert(at, std::move(one));
      pending.ByName[WaitingName(*added)].push_back(added);
    }
    return pending.Members.erase(at);
  }
  pending.ByName[WaitingName(*at)].push_back(at);
  return std::next(at);
}

void ForgetIndex(THtPendingMembers& pending) {
  pending.ByName.clear();
  pending.Indexed = false;
}

// Reads a waiting member; what it cannot read is kept in `error`, unless something is already.
void ApplyKeepingFirstError(TScriptClass& cls, THtPendingMembers& pending, THtPendingMember& m,
                            std::u16string& error) {
  try {
    ApplyPendingMember(*pending.Engine, cls, m);
  } catch (const ScriptException& e) {
    if (error.empty())
      error = e.Message();
  } catch (const std::exception& e) {
    if (error.empty())
      error = common::Utf8ToUtf16(e.what());
  }
}

// Reads the members waiting under one name, in the order registered.
void ApplyNamedMembers(TScriptClass& cls, THtPendingMembers& pending, std::u16string_view name,
                       std::u16string& error) {
  const auto group = pending.ByName.find(name);
  if (group == pending.ByName.end())
    return;
  const auto members = std::move(group->second);
  pending.ByName.erase(group);
  for (const auto at : members) {
    ApplyKeepingFirstError(cls, pending, *at, error);
    pending.Members.erase(at);
  }
}

} // namespace

TScriptClass::TScriptClass(std::u16string name)
    : Name(std::move(name)), RegisteredAt(NextRegistrationStamp()) {}

TScriptClass::~TScriptClass() = default;

std::u16string_view THtPendingMember::Keep(THostText&& text, TTextSlot slot) {
  if (!text.IsCopy)
    return text.Literal;
  if (!Copies)
    Copies = std::make_unique<std::u16string[]>(IndexTypeSlot + 1);
  Copies[slot] = std::move(text.Copy);
  return Copies[slot];
}

void AddPendingMember(THtScriptParser& engine, TScriptClass& cls, THtPendingMember&& member) {
  auto add = [&] {
    member.Stamp = NextRegistrationStamp();
    if (!cls.PendingMembers) {
      cls.PendingMembers = std::make_unique<THtPendingMembers>();
      cls.PendingMembers->Engine = &engine;
    }
    THtPendingMembers& pending = *cls.PendingMembers;
    pending.Members.push_back(std::move(member));
    if (pending.Indexed)
      IndexPendingMember(pending, std::prev(pending.Members.end()));
    cls.MembersPending.store(true, std::memory_order_release);
  };
  if (THtScriptGlobal* global = GlobalOf(engine)) {
    THtScriptGlobal::TRegistrationScope registering(*global);
    add();
  } else {
    WithPendingMembers(engine, add);
  }
}

void ResolveHostMembers(const TScriptClass& constClass) {
  // Reading what waits fills the class's tables, which look-ups see as they were from the start.
  auto& cls = const_cast<TScriptClass&>(constClass);
  THtPendingMembers& pending = *cls.PendingMembers;
  std::u16string error;
  WithPendingMembers(*pending.Engine, [&] {
    // A member being read that looks at its own class sees what is there so far.
    if (pending.Resolving)
      return;
    pending.Resolving = true;
    ForgetIndex(pending);
    if (!pending.HeldErrors.empty()) {
      error = pending.HeldErrors.front().second;
      pending.HeldErrors.clear();
    }
    while (cls.MembersPending.load(std::memory_order_relaxed)) {
      std::list<THtPendingMember> members;
      members.splice(members.end(), pending.Members);
      for (THtPendingMember& member : members)
        ApplyKeepingFirstError(cls, pending, member, error);
      if (pending.Members.empty())
        cls.MembersPending.store(false, std::memory_order_release);
    }
    pending.Resolving = false;
  });
  // The members that could be read stay; what could not is reported once, to what looked first,
  // as its registration would have been.
  if (!error.empty())
    RaiseScriptError(error);
}

void ReadHostMembersNamed(const TScriptClass& constClass, std::u16string_view lowerName,
                          std::u16string& error) {
  auto& cls = const_cast<TScriptClass&>(constClass);
  if (!cls.MembersPending.load(std::memory_order_acquire))
    return;
  THtPendingMembers& pending = *cls.PendingMembers;
  // Already held for a class of the global engine; a class of another engine takes its own.
  WithPendingMembers(*pending.Engine, [&] {
    // A member being read that looks at its own class sees what is there so far.
    if (!cls.MembersPending.load(std::memory_order_relaxed) || pending.Resolving)
      return;
    pending.Resolving = true;
    if (!pending.Indexed) {
      pending.ByName.reserve(pending.Members.size());
      for (auto at = pending.Members.begin(); at != pending.Members.end();)
        at = IndexPendingMember(pending, at);
      pending.Indexed = true;
    }
    if (lowerName == u"[") {
      // Copied: reading one name frees the texts the others may point into.
      std::vector<std::u16string> names;
      for (const THtPendingMember& m : pending.Members)
        if (m.Form == THostMemberForm::Property && m.IsDefault == TDefaultProperty::Yes)
          names.emplace_back(WaitingName(m));
      for (const std::u16string& name : names)
        ApplyNamedMembers(cls, pending, name, error);
    } else {
      const std::u16string_view group = GroupName(lowerName);
      ApplyNamedMembers(cls, pending, group, error);
      auto& held = pending.HeldErrors;
      const auto it = std::find_if(held.begin(), held.end(),
                                   [group](const auto& h) { return SameText(h.first, group); });
      if (it != held.end()) {
        if (error.empty())
          error = std::move(it->second);
        held.erase(it);
      }
    }
    if (pending.Members.empty() && pending.HeldErrors.empty()) {
      ForgetIndex(pending);
      cls.MembersPending.store(false, std::memory_order_release);
    }
    pending.Resolving = false;
  });
}

void ReadHostMembersAhead(THtScriptParser& engine, const std::vector<std::u16string>& classNames,
                          const std::vector<std::u16string>& lowerNames) {
  WithPendingMembers(engine, [&] {
    // Collected first: reading a member may register a class it names.
    std::vector<TScriptClass*> waiting;
    for (const std::u16string& name : classNames)
      for (TScriptClass* cls = engine.FindClass(name); cls; cls = cls->Parent)
        if (cls->MembersPending.load(std::memory_order_acquire) &&
            cls->PendingMembers->Engine == &engine &&
            std::find(waiting.begin(), waiting.end(), cls) == waiting.end())
          waiting.push_back(cls);
    for (TScriptClass* cls : waiting)
      for (const std::u16string& name : lowerNames) {
        if (name == u"[")
          continue;
        std::u16string error;
        ReadHostMembersNamed(*cls, name, error);
        if (error.empty())
          continue;
        cls->PendingMembers->HeldErrors.emplace_back(GroupName(name), std::move(error));
        cls->MembersPending.store(true, std::memory_order_release);
      }
  });
}

void HostMembersLocked(const TScriptClass& cls, const std::function<void(std::u16string&)>& look) {
  const TScriptClass* owner = &cls;
  while (owner && !owner->PendingMembers)
    owner = owner->Parent;
  std::u16string error;
  if (owner)
    WithPendingMembers(*owner->PendingMembers->Engine, [&] { look(error); });
  else
    look(error);
  // As for a whole class: what could not be read is reported once, to what looked first.
  if (!error.empty())
    RaiseScriptError(error);
}

namespace {

[[noreturn]] void RaiseDuplicateFunction(std::u16string_view declaration,
                                         std::u16string_view name) {
  RaiseScriptError(u"Error registering function " + std::u16string(declaration) +
                   u": Duplicate function declaration: " + std::u16string(name) + u" ");
}

bool Waits(const THtWaitingRoutine& entry) {
  return entry.Waiting.load(std::memory_order_acquire) ||
         entry.Read.load(std::memory_order_acquire);
}

} // namespace

TScriptFunc* RegisterHostFunction(THtScriptParser& engine, std::u16string_view declaration,
                                  THostInvoker invoke, bool autoFreeResult) {
  auto func = ParseHostDeclaration(engine, declaration);
  auto duplicate = [&] { RaiseDuplicateFunction(declaration, func->Name); };
  // An engine with a global of its own also clashes with the global's names; the global (the
  // common case) only with its own, which the insertion itself finds.
  if (engine.ScriptGlobal && engine.ScriptGlobal != &engine && engine.FindProcedure(func->FunName))
    duplicate();
  if (engine.WaitingRoutines)
    if (const THtWaitingRoutine* entry = engine.WaitingRoutines->Find(func->FunName))
      if (Waits(*entry))
        duplicate();
  const auto [at, added] = engine.Procedures.try_emplace(func->FunName);
  if (!added)
    duplicate();
  func->Invoke = std::move(invoke);
  func->AutoFreeResult = autoFreeResult;
  func->IsPublic = true;
  TScriptFunc* raw = func.get();
  at->second = std::move(func);
  return raw;
}

THtWaitingRoutines::THtWaitingRoutines(std::span<const std::u16string_view> names)
    : Names(names), Entries(std::make_unique<THtWaitingRoutine[]>(names.size())) {
  for (size_t i = 0; i < names.size(); ++i)
    if (!names[i].empty() && names[i][0] < fEnds.size())
      fEnds[names[i][0]] = static_cast<uint16_t>(i + 1);
  // A unit no name starts with ends where the one before it does.
  for (size_t c = 1; c < fEnds.size(); ++c)
    fEnds[c] = std::max(fEnds[c], fEnds[c - 1]);
}

THtWaitingRoutine* THtWaitingRoutines::Find(std::u16string_view lowerName) const {
  auto first = Names.begin(), last = Names.end();
  if (!lowerName.empty() && lowerName[0] < fEnds.size()) {
    first = Names.begin() + (lowerName[0] == 0 ? 0 : fEnds[lowerName[0] - 1]);
    last = Names.begin() + fEnds[lowerName[0]];
  }
  const auto at = std::lower_bound(first, last, lowerName);
  if (at == last || *at != lowerName)
    return nullptr;
  return &Entries[static_cast<size_t>(at - Names.begin())];
}

void RegisterLibraryRoutine(THtScriptParser& engine, std::u16string_view literalDeclaration,
                            THostInvoker invoke, bool autoFreeResult) {
  const std::u16string_view name = DeclaredName(literalDeclaration);
  const std::u16string key = LowerName(name);
  THtWaitingRoutine* entry = engine.WaitingRoutines ? engine.WaitingRoutines->Find(key) : nullptr;
  if (!entry || name.empty()) {
    RegisterHostFunction(engine, literalDeclaration, std::move(invoke), autoFreeResult);
    return;
  }
  if (Waits(*entry) || engine.Procedures.count(key))
    RaiseDuplicateFunction(literalDeclaration, name);
  entry->Declaration = literalDeclaration;
  entry->Invoke = std::move(invoke);
  entry->AutoFreeResult = autoFreeResult;
  entry->Stamp = NextRegistrationStamp();
  entry->Waiting.store(true, std::memory_order_release);
}

TScriptFunc* ReadWaitingRoutine(const THtScriptParser& constEngine, std::u16string_view lowerName) {
  THtWaitingRoutine* entry = constEngine.WaitingRoutines->Find(lowerName);
  if (!entry)
    return nullptr;
  if (THtHostFunc* read = entry->Read.load(std::memory_order_acquire))
    return read;
  // Nothing waits any more: read meanwhile (published before the flag was cleared) or not
  // readable.
  if (!entry->Waiting.load(std::memory_order_acquire))
    return entry->Read.load(std::memory_order_acquire);
  // Reading fills the entry, which look-ups see as if the routine had been there from the start.
  auto& engine = const_cast<THtScriptParser&>(constEngine);
  THtHostFunc* read = nullptr;
  std::u16string error;
  WithPendingMembers(engine, [&] {
    read = entry->Read.load(std::memory_order_relaxed);
    if (read || !entry->Waiting.load(std::memory_order_relaxed))
      return;
    // Read once: a declaration that does not read is reported to this look-up alone.
    try {
      auto func = ReadPendingRoutine(engine, entry->Declaration, entry->Stamp);
      func->Invoke = std::move(entry->Invoke);
      func->AutoFreeResult = entry->AutoFreeResult;
      func->SeesOnlyArguments = entry->SeesOnlyArguments;
      func->IsPublic = true;
      read = func.get();
      entry->Func = std::move(func);
      entry->Read.store(read, std::memory_order_release);
    } catch (const ScriptException& e) {
      error = e.Message();
    }
    entry->Waiting.store(false, std::memory_order_release);
  });
  if (!error.empty())
    RaiseScriptError(error);
  return read;
}

bool ForgetWaitingRoutine(THtScriptParser& engine, std::u16string_view lowerName) {
  THtWaitingRoutine* entry =
      engine.WaitingRoutines ? engine.WaitingRoutines->Find(lowerName) : nullptr;
  if (!entry || !Waits(*entry))
    return false;
  entry->Waiting.store(false, std::memory_order_release);
  entry->Read.store(nullptr, std::memory_order_release);
  entry->Func.reset();
  return true;
}

void ForEachRoutine(THtScriptParser& engine,
                    const std::function<void(std::u16string_view lowerName, TScriptFunc&)>& visit) {
  for (auto& [name, f] : engine.Procedures)
    visit(name, *f);
  if (!engine.WaitingRoutines)
    return;
  // A routine of the engine's own takes the place of a waiting one of its name (RegisterMagic).
  const THtWaitingRoutines& waiting = *engine.WaitingRoutines;
  for (const std::u16string_view name : waiting.Names)
    if (!engine.Procedures.count(std::u16string(name)))
      if (TScriptFunc* f = ReadWaitingRoutine(engine, name))
        visit(name, *f);
}

TScriptClass* HostClassOf(const THtScriptParser& engine, std::type_index type) {
  auto it = engine.HostClasses.find(type);
  if (it != engine.HostClasses.end())
    return it->second;
  if (engine.ScriptGlobal && engine.ScriptGlobal != &engine) {
    THtScriptGlobal& global = *engine.ScriptGlobal;
    if (global.LibraryRegistered())
      return HostClassOf(global, type);
    // An object of a class the library registers may reach a script before anything else of the
    // library has: a type the core does not know brings the library in.
    if (TScriptClass* cls = global.Holding(
            TGlobalName::Class, {}, [&](const THtScriptParser& g) { return HostClassOf(g, type); }))
      return cls;
    global.EnsureLibrary();
    return HostClassOf(global, type);
  }
  return nullptr;
}

TScriptClass* RegisterHostClass(THtScriptParser& engine, const std::u16string& name,
                                std::type_index type, TScriptClass* parent) {
  if (auto it = engine.HostClasses.find(type); it != engine.HostClasses.end())
    return it->second;
  const std::u16string key = LowerName(name);
  auto& slot = engine.Classes[key];
  bool adopted = false;
  if (slot) {
    const bool hasHostType =
        std::any_of(engine.HostClasses.begin(), engine.HostClasses.end(),
                    [&](const auto& entry) { return entry.second == slot.get(); });
    if (!hasHostType && !slot->IsOrdinalHelper) {
      // Registered by name before its host type was known (the library's own classes).
      adopted = true;
    } else {
      // The later class takes the plain name; the earlier one stays reachable through its
      // host type under a qualified name.
      std::u16string earlier = u"earlier." + slot->Name;
      slot->Name = earlier;
      engine.Classes[LowerName(earlier)] = std::move(slot);
    }
  }
  auto& target = engine.Classes[key];
  if (!adopted)
    target = std::make_unique<TScriptClass>(name);
  TScriptClass* cls = target.get();
  cls->Declaration = name;
  if (parent != cls)
    cls->Parent = parent;
  engine.HostClasses[type] = cls;
  if (!cls->GenericHandler)
    if (TScriptClass* h = FindGenericHandlerClass(engine, cls->Parent))
      cls->InheritedGenericHandler = h->GenericHandler;
  return cls;
}

TScriptFunc* AddHostMethod(TScriptClass& cls, std::unique_ptr<THtHostFunc> func) {
  EnsureHostMembers(cls); // after the members registered before it
  TScriptFunc* raw = func.get();
  auto& bucket = cls.Overloads[raw->FunName];
  if (bucket.empty()) {
    if (auto it = cls.Methods.find(raw->FunName); it != cls.Methods.end())
      bucket.push_back(it->second.get());
  }
  if (!cls.Methods.count(raw->FunName))
    cls.Methods[raw->FunName] = std::move(func);
  else
    cls.MoreOverloads.push_back(std::move(func));
  bucket.push_back(raw);
  return raw;
}

THtClassProperty& AddProperty(THtScriptParser&, TScriptClass& cls, const std::u16string& name,
                              const std::u16string& type, const std::u16string& indexType,
                              TDefaultProperty isDefault) {
  const std::u16string key = LowerName(name);
  auto& slot = cls.Properties[key];
  if (!slot) {
    slot = std::make_shared<THtClassProperty>();
    slot->Name = name;
    slot->LName = key;
    slot->ResultType = DataTypeFromName(LowerName(type));
    slot->IsDefault = isDefault == TDefaultProperty::Yes;
    slot->Declaration = u"property " + name +
                        (indexType.empty() ? u"" : u"[index: " + indexType + u"]") + u": " + type;
  }
  if (!indexType.empty())
    slot->IndexTypes = {DataTypeFromName(LowerName(indexType))};
  return *slot;
}

bool TypeAssignable(TVarType given, TVarType declared) {
  if (given == varEmpty || declared == varEmpty || declared == varVariant || given == varVariant)
    return true;
  if (declared & varArray)
    return (given & varArray) != 0;
  if (given & varArray)
    return false;
  if (declared == varObject)
    return given == varObject || given == varNull || IsIntegerCode(given);
  if (given == varObject)
    return false;
  if (IsIntegerCode(declared) || IsFloatCode(declared))
    return !IsStringCode(given);
  return true;
}

TScriptFunc* FindMethodFor(const TScriptClass& cls, const std::u16string& lowerName,
                           const std::vector<TVarType>& argTypes, bool classOnly) {
  // Of one class: nothing when it has no routine of the name (its parent is asked then).
  auto inClass = [&](const TScriptClass& c) -> std::optional<TScriptFunc*> {
    auto it = c.Overloads.find(lowerName);
    if (it == c.Overloads.end()) {
      auto single = c.Methods.find(lowerName);
      if (single == c.Methods.end())
        return std::nullopt;
      return single->second.get();
    }
    const int given = static_cast<int>(argTypes.size());
    for (TScriptFunc* f : it->second) {
      if (classOnly && f->IsMethod && !f->IsConstructor && !f->ClassPtr)
        continue;
      if (f->ParamCount >= 0 && (given < f->MinParamCount || given > f->ParamCount))
        continue;
      bool fits = true;
      for (int i = 0; i < given && fits && i < static_cast<int>(f->Params.size()); ++i)
        fits = TypeAssignable(argTypes[i], f->Params[i].ParamType);
      if (fits)
        return f;
    }
    // A known name without a fitting overload: its one candidate still runs when there is
    // only one, so that a wrong argument count reports the routine's declaration.
    if (it->second.size() == 1 && !(classOnly && it->second[0]->IsMethod))
      return it->second[0];
    return nullptr;
  };
  return FindInHostClasses(cls, lowerName, inClass).value_or(nullptr);
}

THtClassProperty* FindProperty(const TScriptClass& cls, const std::u16string& lowerName) {
  return FindInHostClasses(cls, lowerName, [&](const TScriptClass& c) -> THtClassProperty* {
    auto it = c.Properties.find(lowerName);
    return it != c.Properties.end() ? it->second.get() : nullptr;
  });
}

THtClassProperty* FindDefaultProperty(const TScriptClass& cls, TVarType indexType) {
  auto accepts = [](TVarType index, TVarType given) {
    if (IsIntegerCode(index))
      return IsIntegerCode(given);
    if (IsFloatCode(index))
      return IsFloatCode(given);
    if (IsStringCode(index))
      return IsStringCode(given);
    return true;
  };
  return FindInHostClasses(cls, u"[", [&](const TScriptClass& c) -> THtClassProperty* {
    for (const auto& [key, prop] : c.Properties)
      if (prop->IsDefault && prop->Indexed() && accepts(prop->IndexTypes[0], indexType))
        return prop.get();
    return nullptr;
  });
}

TScriptClass* FindGenericHandlerClass(const THtScriptParser&, const TScriptClass* cls) {
  for (const TScriptClass* c = cls; c; c = c->Parent)
    if (c->GenericHandler)
      return const_cast<TScriptClass*>(c);
  return nullptr;
}

void GetDeclarations(const TScriptClass& cls, std::vector<std::u16string>& out, bool classMethods,
                     const std::u16string& filter) {
  const std::u16string prefix = LowerName(filter);
  auto matches = [&](const std::u16string& lname) {
    return lname.compare(0, prefix.size(), prefix) == 0;
  };
  auto methods = [&](const TScriptClass& c) {
    EnsureHostMembers(c);
    std::vector<const TScriptFunc*> all;
    for (const auto& [key, bucket] : c.Overloads)
      for (const TScriptFunc* f : bucket)
        all.push_back(f);
    for (const auto& [key, f] : c.Methods)
      if (!c.Overloads.count(key))
        all.push_back(f.get());
    for (const TScriptFunc* f : all) {
      const bool setter =
          f->FunName.size() > 5 && f->FunName.compare(f->FunName.size() - 5, 5, u"__set") == 0;
      if (setter || !matches(f->FunName))
        continue;
      if (classMethods && f->IsMethod && !f->ClassPtr && !f->IsConstructor)
        continue;
      out.push_back(f->Declaration);
    }
  };
  if (classMethods) {
    methods(cls);
    return;
  }
  for (const TScriptClass* c = &cls; c && c->Parent; c = c->Parent) {
    methods(*c);
    for (const auto& [key, prop] : c->Properties)
      if (matches(key))
        out.push_back(prop->Declaration);
  }
}

bool ReadPropertyValue(const THtClassProperty& prop, TObject& object, Variant& value,
                       std::u16string& error) {
  auto* getter = dynamic_cast<THtHostFunc*>(prop.Getter);
  if (!getter || prop.Indexed()) {
    error = u"Property '" + prop.Name + u"' cannot be read";
    return false;
  }
  THtScriptParser& engine = GetScriptGlobal();
  TSlotRun slots(engine.RunStack, 0);
  try {
    getter->Invoke(engine, *getter, &object, slots.Base(), 0, value);
    return true;
  } catch (const ScriptException& e) {
    error = e.Message();
  } catch (const std::exception& e) {
    error = common::Utf8ToUtf16(e.what());
  }
  return false;
}

std::u16string PropertyTypeName(const THtClassProperty& prop) {
  // Declarations read "Name: type" or "field Name: type".
  const size_t colon = prop.Declaration.rfind(u": ");
  return colon == std::u16string::npos ? std::u16string() : prop.Declaration.substr(colon + 2);
}

void RegisterEnum(THtScriptParser& engine, std::initializer_list<const char16_t*> names) {
  int32_t ordinal = 0;
  for (const char16_t* name : names)
    engine.RegisterConst(name, Variant(ordinal++));
}

void RegisterObject(THtScriptParser& engine, const std::u16string& varName, TObject* object) {
  engine.SetObj(varName, object);
  if (!object)
    return;
  if (TScriptClass* cls = HostClassOf(engine, typeid(*object)))
    engine.Vars.GetVariable(varName, false)->DeclaredClass = cls;
}

bool TScriptEvent::Call(const std::vector<Variant>& args) const {
  if (fNative) {
    // The routine may replace or clear the event that runs it (a control re-hooked by its own
    // click): it runs from a copy.
    const auto native = fNative;
    native(args);
    return true;
  }
  TScriptFunc* func = Func();
  THtScriptParser* owner = Owner();
  if (!func || !owner)
    return false;
  std::vector<Variant> params = args;
  try {
    owner->RunVarFunction(*func, params);
  } catch (const ScriptException& e) {
    ReportHostCallbackError(*owner, e.Message());
  } catch (const std::exception& e) {
    ReportHostCallbackError(*owner, common::Utf8ToUtf16(e.what()));
  }
  return true;
}

void TScriptEvent::AsNotifyEvent(TObject& sender) const {
  Call({ObjectToVar(&sender)});
}

void TScriptEvent::AsMouseDown(TObject& sender, int32_t button, int32_t shift, int32_t x,
                               int32_t y) const {
  Call({ObjectToVar(&sender), Variant(button), Variant(shift), Variant(x), Variant(y)});
}

void TScriptEvent::AsMouseMove(TObject& sender, int32_t shift, int32_t x, int32_t y) const {
  Call({ObjectToVar(&sender), Variant(shift), Variant(x), Variant(y)});
}

bool TScriptEvent::AsCloseQueryEvent(TObject& sender, bool canClose) const {
  TScriptFunc* func = Func();
  THtScriptParser* owner = Owner();
  if (!func || !owner)
    return canClose;
  std::vector<Variant> params = {ObjectToVar(&sender), Variant(canClose)};
  try {
    owner->RunVarFunction(*func, params);
    return params[1].AsBoolean();
  } catch (const ScriptException& e) {
    ReportHostCallbackError(*owner, e.Message());
  } catch (const std::exception& e) {
    ReportHostCallbackError(*owner, common::Utf8ToUtf16(e.what()));
  }
  return canClose;
}

} // namespace qev::client
