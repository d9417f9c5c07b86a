// Members in scripts: obj.Caption, obj.Items[i], obj[i], TThing.Create(...), s[2], a[1] and
// x.tostring. Generic handlers are asked first on every evaluation, then the registered members
// of the object's class and its ancestors; what a call site finds is cached until it meets an
// object of another class.
#include "client/scripter/htscriptparse.hostcalls.h"
#include "client/scripter/htscriptparse.library.h"
#include "common/utf.h"
#include "platform/textcase.h"

#include <cmath>

namespace qev::client {

namespace {

constexpr size_t MaxCachedSites = 16384;

// Booleans fall outside both tests, so they get none of the integer members of SimpleValueMember.
bool IsIntegerValue(TVarType t) {
  return t == varSmallint || t == varInteger || (t >= varShortInt && t <= varInt64);
}

// A slot may refer to a variable whose value is produced on reading, so its get hook has to run
// before the value is looked at. The result is a reference into the slot or the variable and holds
// only until either changes.
const Variant& ArgValue(TSlot* args, int index) {
  if (args[index].Var)
    args[index].Var->RunGetHook();
  return args[index].Get();
}

std::vector<TVarType> ArgTypes(TSlot* args, int count) {
  std::vector<TVarType> types;
  types.reserve(count);
  for (int i = 0; i < count; ++i)
    types.push_back(args[i].Get().Type());
  return types;
}

// A value that does not convert becomes an error of the script instead of a bare EVariantError.
// Nothing is returned after RuntimeError, so this code, like the checks further down, relies on it
// not returning.
int32_t IndexValue(THtScriptParser& p, const Variant& v) {
  try {
    return v.AsInteger();
  } catch (const EVariantError& e) {
    p.RuntimeError(common::Utf8ToUtf16(e.what()));
  }
}

// Host functions are run through RunHostFunc, other routines through their own Run. ObjectMember
// makes the same choice from the cast it has cached.
void RunMember(THtScriptParser& p, TScriptFunc& f, TObject* instance, TSlot* args, int count,
               Variant& result) {
  if (auto* host = dynamic_cast<THtHostFunc*>(&f)) {
    RunHostFunc(p, *host, instance, args, count, result);
    return;
  }
  f.Run(p, instance, args, count, result);
}

// Replaces the target slot and the arguments by the result slot.
void Collapse(TSlot* base, int& sp, int count) {
  // Without arguments there is no slot to reuse, so one is pushed for the result. Its Var is
  // cleared because a slot that refers to a variable would yield that variable instead of the
  // temporary.
  if (count == 0) {
    base[sp].Var = nullptr;
    base[sp].Tmp.Clear();
    ++sp;
    return;
  }
  // The first argument's slot becomes the result slot. With three arguments in slots 2 to 4 and sp
  // at 5, sp becomes 3 and the result belongs in slot 2.
  sp -= count - 1;
}

bool IsFree(const std::u16string& name) {
  return SameText(name, u"free");
}

// The registered member of a class chain that a name (and argument types) selects.
TScriptFunc* FindMemberFunction(const TScriptClass& cls, const std::u16string& name, TSlot* args,
                                int count) {
  // obj[i] names no property, so the type of the first index selects among the default properties.
  // For "[__set" the count must leave out the assigned value, as AssignHostMember does; otherwise
  // a call without indexes would be judged by the value's type.
  if (name == u"[" || name == u"[__set") {
    const TVarType indexType = count > 0 ? args[0].Get().Type() : varEmpty;
    THtClassProperty* prop = FindDefaultProperty(cls, indexType);
    if (!prop)
      return nullptr;
    return name == u"[" ? prop->Getter : prop->Setter;
  }
  return FindMethodFor(cls, LowerName(name), ArgTypes(args, count), false);
}

// The cache of a call site; past the bound, `local` serves as an uncached one. Entries are never
// erased while the engine lives, so a site stays valid across nested calls.
TMemberSite& SiteOf(THtScriptParser& p, const TExItem& item, TMemberSite& local) {
  THtHostState& state = HostStateOf(p);
  // A small table in front of the map, indexed by the item's address. Dividing by the item size
  // sends neighbouring items of one list to neighbouring entries. Two items can share an entry,
  // hence the comparison of the stored address before its site is used.
  auto& slot = state.RecentSites[(reinterpret_cast<uintptr_t>(&item) / sizeof(TExItem)) %
                                 state.RecentSites.size()];
  TMemberSite* site = slot.Item == &item ? slot.Site : nullptr;
  if (!site) {
    auto it = state.Sites.find(&item);
    // Texts evaluated once and freed (Eval, anonymous routines) must not grow the cache
    // without end.
    if (it == state.Sites.end() && state.Sites.size() >= MaxCachedSites) {
      // The recent entry is left alone here: `local` belongs to the caller's frame, and a pointer
      // to it would dangle after the call.
      site = &local;
    } else {
      site = it != state.Sites.end() ? &it->second : &state.Sites[&item];
      slot.Item = &item;
      slot.Site = site; // nodes of the map never move
    }
  }
  // The key is an address, which a later expression can get once the earlier one is freed. A
  // different name or argument count shows that the entry belongs to another call, and everything
  // cached for it is dropped.
  if (site->ParamCount != item.ParamCount || site->Name != item.MethodName) {
    *site = TMemberSite{};
    site->Name = item.MethodName;
    site->ParamCount = item.ParamCount;
  }
  return *site;
}

// The site's cache for the object's class: cleared when the site meets another class.
TMemberSite& SiteFor(THtScriptParser& p, const TExItem& item, const TObject& object,
                     TMemberSite& local) {
  TMemberSite& site = SiteOf(p, item, local);
  const std::type_info& type = typeid(object);
  // The cheap test for the usual case, an object of the same C++ type as last time. Should one
  // type have two type_info objects, the comparison merely fails and the class is looked up again.
  if (site.LastType == &type)
    return site;
  const TScriptClass* cls = p.ClassOfObject(object);
  // Several C++ types may map to one script class, and then the member already found stays valid
  // and just LastType changes. The test of LastType covers a fresh site, whose empty LastClass
  // would otherwise match an object without a script class.
  if (site.LastClass != cls || !site.LastType) {
    site.Func = nullptr;
    site.HostFunc = nullptr;
    site.Resolved = false;
    site.LastClass = cls;
    site.HandlerClass = cls ? FindGenericHandlerClass(p, cls) : nullptr;
  }
  site.LastType = &type;
  return site;
}

// Reads (or calls) the member of an object; false when no registered member has the name.
bool ObjectMember(THtScriptParser& p, const TExItem& item, TObject& object, TSlot* args, int count,
                  Variant& result, TScriptFunc*& called) {
  TMemberSite local;
  TMemberSite& site = SiteFor(p, item, object, local);
  if (site.HandlerClass &&
      RunGenericHandler(p, *site.HandlerClass, &object, item.MethodName, args, count, result))
    return true;
  // Resolved is kept apart from Func so that a failed search is remembered too: the next
  // evaluation returns false without walking the class chain again.
  if (!site.Resolved) {
    site.Func = site.LastClass ? FindMemberFunction(*site.LastClass, item.MethodName, args, count)
                               : nullptr;
    site.HostFunc = dynamic_cast<THtHostFunc*>(site.Func);
    site.Resolved = true;
  }
  if (!site.Func)
    return false;
  // Set for a registered member alone. It stays null when a generic handler has answered, and
  // CallHostMember relies on that difference when it stores the result.
  called = site.Func;
  if (site.HostFunc)
    RunHostFunc(p, *site.HostFunc, &object, args, count, result);
  else
    site.Func->Run(p, &object, args, count, result);
  return true;
}

// Makes the instance first and then runs the constructor on it. The class must have MakeInstance,
// which StaticMember checks through canMake before it calls this.
void Construct(THtScriptParser& p, TScriptClass& cls, TScriptFunc& f, TSlot* args, int n,
               Variant& result) {
  TObject* made = p.CreateObject(cls.MakeInstance());
  try {
    RunMember(p, f, made, args, n, result);
  } catch (...) {
    p.TakeObject(made); // freed: a failed constructor leaves nothing behind
    throw;
  }
  // The value of the expression is the new object, whatever the constructor itself left in
  // `result`.
  result = ObjectToVar(made);
}

// Handles a call on a class name. No target slot lies below the arguments, unlike in a call on an
// object, so Collapse has to provide the place for the result.
void StaticMember(THtScriptParser& p, const TExItem& item, TSlot* base, int& sp) {
  const int n = item.ParamCount;
  TSlot* args = base + sp - n;
  TScriptClass& cls = *item.ScriptClass;
  Variant result;
  if (!RunGenericHandler(p, cls, nullptr, item.MethodName, args, n, result)) {
    TScriptFunc* f = FindMethodFor(cls, LowerName(item.MethodName), ArgTypes(args, n), true);
    if (!f)
      p.RuntimeError(u"Method " + item.MethodName + u" not found in class " + cls.Name);
    // The object is of the class named at the call: a constructor that makes its own class
    // only cannot serve a descendant, which would get an object of the wrong class.
    const bool canMake = f->InitialisesInstance ? static_cast<bool>(cls.MakeInstance)
                                                : !f->ResultClass || f->ResultClass == &cls;
    if (f->IsConstructor && !canMake)
      p.RuntimeError(u"Class " + cls.Name + u" has no constructor " + item.MethodName +
                     u" of its own");
    if (f->IsConstructor && f->InitialisesInstance)
      Construct(p, cls, *f, args, n, result);
    else
      RunMember(p, *f, nullptr, args, n, result);
  }
  // Done after the call, because the slot that receives the result may be the first argument's,
  // which the member reads while it runs.
  Collapse(base, sp, n);
  base[sp - 1].Set(std::move(result));
}

} // namespace

// Expects the target and then its n arguments on top of the run stack, and leaves one slot, the
// target's, holding the result. The kind of target decides: a class, an array, an indexed text, a
// number or text with built-in members, and last an object. A call on a class has no target slot.
void CallHostMember(THtScriptParser& p, const TExItem& item, TSlot* base, int& sp) {
  const int n = item.ParamCount;
  if (item.ScriptClass) {
    if (sp < n)
      p.RuntimeError(u"Error in expression");
    StaticMember(p, item, base, sp);
    return;
  }
  if (sp < n + 1)
    p.RuntimeError(u"Error in expression");
  TSlot& target = base[sp - n - 1];
  TSlot* args = base + sp - n;
  // The hook runs before the type is taken, since it may change the value. `value` refers into the
  // slot or its variable, so it must not be used after target.Set.
  if (target.Var)
    target.Var->RunGetHook();
  const Variant& value = target.Get();
  const TVarType type = value.Type();

  // For an array the member's name is not consulted: the last argument is the index. It counts
  // from the array's own lower bound, so with Low = 1 index 3 reads Items[2].
  if (value.IsArray()) {
    if (n < 1)
      p.RuntimeError(u"Object instance expected. Method: " + item.MethodName);
    const int32_t index = IndexValue(p, ArgValue(args, n - 1));
    const VarArray& a = value.RawArray();
    if (index < a.Low || index > a.High())
      p.RuntimeError(u"Array index out of bounds: " + IntToText(index));
    // A copy, because the element lies inside the array that target.Set is about to replace in the
    // slot.
    Variant element = a.Items[index - a.Low];
    // Several operators recognise texts by varUString alone, so an element of the other text type
    // is retyped before it enters an expression.
    if (element.Type() == varOleStr)
      element.Retype(varUString);
    target.Set(std::move(element));
    sp -= n;
    return;
  }
  if (value.IsString() && item.MethodName == u"[") {
    if (n < 1)
      p.RuntimeError(u"String index expected");
    const int32_t index = IndexValue(p, ArgValue(args, n - 1));
    const std::u16string& s = value.RawString();
    // Characters count from 1: in a text of three, indexes 1 to 3 are valid, and 1 reads s[0].
    if (index < 1 || index > static_cast<int32_t>(s.size()))
      p.RuntimeError(u"String index out of range: " + IntToText(index));
    target.Set(Variant::OfChar(s[index - 1]));
    sp -= n;
    return;
  }
  const bool number = IsIntegerValue(type) || type == varSingle || type == varDouble;
  // Integer zero counts as "no object": free on it does nothing and the slot keeps its value. The
  // same holds below for empty and null values.
  if (number && IsFree(item.MethodName) && IsIntegerValue(type) && value.RawInt() == 0) {
    sp -= n;
    return;
  }
  if (number || value.IsString()) {
    Variant result;
    // Copied because reading the arguments runs their get hooks, which may change the variable
    // that `value` refers to.
    const Variant subject = value;
    if (SimpleValueMember(subject, LowerName(item.MethodName), args, n, result)) {
      sp -= n;
      base[sp - 1].Set(std::move(result));
      return;
    }
  }
  if (IsFree(item.MethodName) &&
      (value.IsEmptyOrNull() || (IsIntegerValue(type) && value.RawInt() == 0))) {
    sp -= n;
    return;
  }
  if (type != varObject)
    p.RuntimeError(u"Object instance expected. Method: " + item.MethodName);
  TObject* object = value.AsObject();
  if (!object)
    p.RuntimeError(u"Object is nul");
  // Remembered before the call so that a destructor can reset the variable. It is null when the
  // object came from a temporary, and then there is nothing to reset.
  TExVariable* variable = target.Var;
  Variant result;
  TScriptFunc* called = nullptr;
  if (!ObjectMember(p, item, *object, args, n, result, called))
    p.RuntimeError(u"Method " + item.MethodName + u" not found in class " + object->ClassName());
  sp -= n;
  // After obj.free (or another destructor) the variable no longer refers to the object.
  if (called && called->IsDestructor && variable) {
    variable->FValue = Variant::Null();
    base[sp - 1].Set(Variant::Null());
    return;
  }
  // A registered procedure that leaves no result keeps the object in the target slot as the value
  // of the expression. What a generic handler gives is stored even when it is empty.
  if (!called || called->ResultType != varEmpty || !result.IsEmpty())
    base[sp - 1].Set(std::move(result));
}

// Answers from the cache alone, without searching the class: null means the caller has to take the
// general path through CallHostMember. A site qualifies once it has been resolved for exactly this
// C++ type and no generic handler is involved, since handlers must be asked on each evaluation.
THtHostFunc* DirectHostMember(THtScriptParser& p, const TExItem& item, const std::type_info& type) {
  if (item.ScriptClass)
    return nullptr;
  TMemberSite local;
  const TMemberSite& site = SiteOf(p, item, local);
  if (&site == &local || site.LastType != &type || !site.Resolved || site.HandlerClass ||
      !site.HostFunc)
    return nullptr;
  const THtHostFunc& f = *site.HostFunc;
  // These need the slot handling of CallHostMember: a destructor resets the variable, and a
  // procedure leaves the target in place.
  if (f.IsConstructor || f.IsDestructor || f.ResultType == varEmpty)
    return nullptr;
  return site.HostFunc;
}

// Takes the same stack layout as CallHostMember, with the value passed separately, and does not
// move sp. For an object the slot at sp must be free, as it receives the value as the setter's
// last argument.
void AssignHostMember(THtScriptParser& p, const TExItem& item, TSlot* base, int& sp, Variant& value,
                      TExOperation op) {
  const int n = item.ParamCount;
  if (item.ItemType != xtFunction || item.ScriptClass || sp < n + 1)
    p.RuntimeError(u"Variable or property expected");
  TSlot& target = base[sp - n - 1];
  TSlot* args = base + sp - n;
  if (target.Var)
    target.Var->RunGetHook();
  const Variant& current = target.Get();

  if (current.IsArray() || (current.IsString() && item.MethodName == u"[")) {
    const bool isArray = current.IsArray();
    if (n < 1)
      p.RuntimeError(isArray ? u"Array index expected" : u"String index expected");
    // An element can be changed only in a variable; in a temporary the change would be lost with
    // the slot.
    if (!target.Var)
      p.RuntimeError(u"Variable or property expected");
    TExVariable& v = *target.Var;
    // Read before a reference into the array or text is taken, as the index's get hook may change
    // that variable.
    const int32_t index = IndexValue(p, ArgValue(args, n - 1));
    if (isArray) {
      VarArray& a = v.FValue.MutableArray();
      if (index < a.Low || index > a.High())
        p.RuntimeError(u"Array index out of bounds: " + IntToText(index));
      Variant& element = a.Items[index - a.Low];
      Variant next = Combine(p, op, element, value);
      // Depth only grows here: storing an element that counts as 2 in an array of depth 1 makes it
      // 3, and replacing it later by a plain number leaves 3. It is thus an upper bound, not an
      // exact measure.
      a.Depth = std::max(a.Depth, NestingAsElement(next) + 1);
      // Arrays of variants take a value of whatever type; a typed array converts one that differs,
      // so its elements keep the declared type.
      if (a.ElementType == varVariant || a.ElementType == next.Type())
        element = std::move(next);
      else
        element = ConvertToDeclared(next, a.ElementType);
    } else {
      std::u16string& s = v.FValue.MutableString();
      if (index < 1 || index > static_cast<int32_t>(s.size()))
        p.RuntimeError(u"String index out of range: " + IntToText(index));
      // A number combines with the character's code (s[1] += 1 moves to the next letter);
      // anything else with the character as a text, of which the first character stays.
      const bool byCode = op != eoNone && value.IsOrdinal() && value.Type() != varBoolean;
      const Variant character =
          byCode ? Variant(static_cast<int32_t>(s[index - 1]))
                 : Variant::OfString(varUString, std::u16string(1, s[index - 1]));
      Variant next = Combine(p, op, character, value);
      // A plain assignment arrives here too, since Combine returns the value itself for eoNone:
      // assigning 65 stores 'A'. With 'a' and += 1 the sum is 98, 'b'. The cast keeps the low 16
      // bits.
      if (next.IsOrdinal() && next.Type() != varBoolean) {
        s[index - 1] = static_cast<char16_t>(next.RawInt());
      } else {
        const std::u16string text = next.ToText();
        // An empty text stores a zero character instead of removing one, so the length of the text
        // does not change.
        s[index - 1] = text.empty() ? u'\0' : text[0];
      }
    }
    // The variable was edited in place, so its set hook is told afterwards, once the new content
    // is complete.
    v.RunSetHook();
    return;
  }
  if (current.Type() != varObject)
    RaiseScriptError(u"Object instance expected", &p);
  TObject* object = current.AsObject();
  if (!object)
    p.RuntimeError(u"Object is nul");
  if (op != eoNone) {
    // A compound assignment reads the member first: obj.Count += 2 adds to the current count.
    // The indexes are read again for the getter from slots of their own: the evaluation's
    // run has only one spare slot above its top.
    TSlotRun run(p.RunStack, n);
    TSlot* scratch = run.Base();
    for (int i = 0; i < n; ++i)
      scratch[i].Set(args[i].Get());
    Variant now;
    TScriptFunc* called = nullptr;
    if (!ObjectMember(p, item, *object, scratch, n, now, called))
      p.RuntimeError(u"Method " + item.MethodName + u" not found in class " + object->ClassName());
    // `value` is the caller's own variable, so after a compound assignment it holds the combined
    // value.
    value = Combine(p, op, now, value);
  }
  TScriptClass* cls = p.ClassOfObject(*object);
  // The writer of a member is the member's name followed by "__set", the value the last
  // argument; generic handlers see the same form.
  const std::u16string setterName = item.MethodName + u"__set";
  args[n].Set(value);
  if (TScriptClass* handlerClass = cls ? FindGenericHandlerClass(p, cls) : nullptr) {
    Variant ignored;
    if (RunGenericHandler(p, *handlerClass, object, setterName, args, n + 1, ignored))
      return;
  }
  // Searched with the n indexes alone, though the setter then runs with n + 1 arguments: the value
  // must not influence which overload or default property is chosen.
  TScriptFunc* setter = cls ? FindMemberFunction(*cls, setterName, args, n) : nullptr;
  if (!setter)
    p.RuntimeError(u"Property '" + item.MethodName + u"' not found or is read-only");
  Variant ignored;
  RunMember(p, *setter, object, args, n + 1, ignored);
}

namespace {

// The three members that give a value as a floating value.
bool IsFloatingConversion(const std::u16string& name) {
  return name == u"tosingle" || name == u"todouble" || name == u"toextended";
}

// The searching and editing members of texts, as the platform's string helper has them:
// positions count from 0, comparisons keep case.
bool TextHelperMember(const std::u16string& s, const std::u16string& name, TSlot* args, int count,
                      Variant& result) {
  // A missing argument reads as an empty text, so contains without one gives True.
  auto text = [&](int i) { return i < count ? ArgValue(args, i).ToText() : std::u16string(); };
  auto position = [](size_t at) {
    return Variant(at == std::u16string::npos ? -1 : static_cast<int32_t>(at));
  };
  if (name == u"contains") {
    result = Variant(s.find(text(0)) != std::u16string::npos);
  } else if (name == u"indexof") {
    // A negative start counts as 0. A start beyond the end gives -1, even when the text sought is
    // empty.
    const int64_t from = count > 1 ? std::max<int64_t>(0, ArgValue(args, 1).AsInt64()) : 0;
    result = position(from > static_cast<int64_t>(s.size()) ? std::u16string::npos
                                                            : s.find(text(0), from));
  } else if (name == u"lastindexof") {
    result = position(s.rfind(text(0)));
  } else if (name == u"startswith" && count < 2) { // with IgnoreCase: the library's
    result = Variant(s.starts_with(text(0)));
  } else if (name == u"endswith" && count < 2) {
    result = Variant(s.ends_with(text(0)));
  } else if (name == u"isempty") {
    result = Variant(s.empty());
  } else if (name == u"replace") {
    const std::u16string from = text(0), to = text(1);
    std::u16string out;
    size_t at = 0;
    // An empty search text would match everywhere without advancing, so it leaves the text
    // unchanged. The search resumes after the match and does not look at inserted text: "aaa" with
    // "aa" replaced by "a" gives "aa".
    for (size_t next; !from.empty() && (next = s.find(from, at)) != std::u16string::npos;
         at = next + from.size()) {
      out.append(s, at, next - at);
      out = JoinTexts(out, to);
    }
    out.append(s, at);
    result = Variant(std::move(out));
  } else if (name == u"split") {
    // Separators: the characters of the texts given (an array of them, or one text).
    std::u16string separators;
    const Variant& given = count > 0 ? ArgValue(args, 0) : Variant();
    if (given.IsArray())
      for (const Variant& item : given.RawArray().Items)
        separators += item.ToText();
    else
      separators = given.ToText();
    VarArray parts;
    size_t start = 0;
    // The step to i == s.size() closes the last part. "a,,b" split at "," gives "a", "" and "b";
    // an empty text gives one empty part.
    for (size_t i = 0; i <= s.size(); ++i) {
      if (i == s.size() || separators.find(s[i]) != std::u16string::npos) {
        parts.Items.push_back(Variant(s.substr(start, i - start)));
        start = i + 1;
      }
    }
    result = Variant::OfArray(std::move(parts));
  } else if (name == u"padleft" || name == u"padright") {
    const int64_t width = count > 0 ? ArgValue(args, 0).AsInt64() : 0;
    // Checked before the padding is allocated, so a huge width raises an error instead of
    // exhausting memory.
    if (width > static_cast<int64_t>(MaxTextLength))
      throw EVariantError("Text too long");
    const std::u16string fill = text(1);
    // Padding does not shorten: a width up to the present length adds nothing. "7" with width 3
    // and fill "0" misses 2 characters and becomes "007" for padleft.
    const size_t missing = width > static_cast<int64_t>(s.size()) ? width - s.size() : 0;
    const std::u16string pad(missing, fill.empty() ? u' ' : fill[0]);
    result = Variant(name == u"padleft" ? pad + s : s + pad);
  } else if (name == u"trimleft" || name == u"trimright") {
    size_t from = 0, to = s.size();
    while (name == u"trimleft" && from < to && s[from] <= u' ')
      ++from;
    while (name == u"trimright" && to > from && s[to - 1] <= u' ')
      --to;
    result = Variant(s.substr(from, to - from));
  } else {
    std::vector<Variant> values;
    for (int i = 0; i < count; ++i)
      values.push_back(ArgValue(args, i));
    return LibraryTextMember(s, name, values, result);
  }
  return true;
}

} // namespace

// Expects the name in lower case, as the comparisons are exact. False means that the value has no
// such member; a failed conversion throws instead.
bool SimpleValueMember(const Variant& value, const std::u16string& name, TSlot* args, int count,
                       Variant& result) {
  const TVarType type = value.Type();
  if (IsIntegerValue(type)) {
    // The narrower conversions keep the low 32 bits: 4294967297 gives 1 for tointeger, and -1
    // gives 4294967295 for tocardinal.
    const int64_t v = value.RawInt();
    if (name == u"tostring")
      result = Variant(IntToText(v));
    else if (name == u"toboolean")
      result = Variant(v != 0);
    else if (IsFloatingConversion(name))
      result = Variant(static_cast<double>(v));
    else if (name == u"toint64")
      result = Variant(v);
    else if (name == u"tointeger")
      result = Variant(static_cast<int32_t>(v));
    else if (name == u"tocardinal")
      result = Variant::OfInt(varLongWord, static_cast<uint32_t>(v));
    else
      return false;
    return true;
  }
  if (type == varSingle || type == varDouble) {
    const double v = value.RawDouble();
    if (name == u"tostring")
      result = Variant(FloatToText(v));
    else if (name == u"toboolean")
      result = Variant(v != 0);
    else if (name == u"tointeger" || name == u"tocardinal" || name == u"toint64") {
      // Written as a negation so that NaN, which fails every comparison, is refused as well. The
      // bound lies below the Int64 limit of about 9.22e18, beyond which the cast would be
      // undefined. The fraction is cut towards zero: -3.9 gives -3.
      if (!(std::fabs(v) < 9.2e18))
        throw EVariantError("Invalid floating point operation");
      result = Variant(static_cast<int64_t>(std::trunc(v)));
    } else if (IsFloatingConversion(name))
      result = Variant(v);
    else
      return false;
    return true;
  }
  if (!value.IsString())
    return false;
  const std::u16string& s = value.RawString();
  const int64_t length = static_cast<int64_t>(s.size());
  if (name == u"length") {
    result = Variant(static_cast<int32_t>(length));
  } else if (name == u"substring") {
    // A wrong number of arguments yields False as the value, not an error; returning true says
    // that the member was handled.
    if (count < 1 || count > 2) {
      result = Variant(false);
      return true;
    }
    // Both numbers are clamped to the text, and positions count from 0. For "hello", start 3 and
    // length 10 take 2 characters, "lo"; start 9 becomes 5 and gives an empty text.
    const int64_t start = std::clamp<int64_t>(ArgValue(args, 0).AsInt64(), 0, length);
    const int64_t take = count == 2
                             ? std::clamp<int64_t>(ArgValue(args, 1).AsInt64(), 0, length - start)
                             : length - start;
    result = Variant(s.substr(start, take));
  } else if (name == u"trim") {
    size_t from = 0, to = s.size();
    while (from < to && s[from] <= u' ')
      ++from;
    while (to > from && s[to - 1] <= u' ')
      --to;
    result = Variant(s.substr(from, to - from));
  } else if (name == u"toupper" || name == u"tolower") {
    result = Variant(name == u"toupper" ? platform::UpperCaseText(s) : platform::LowerCaseText(s));
  } else if (name == u"toboolean") {
    result = Variant(value.AsBoolean());
  } else if (name == u"tointeger") {
    result = Variant(StrToInt(s));
  } else if (name == u"tocardinal") {
    result = Variant::OfInt(varLongWord, static_cast<uint32_t>(value.AsInt64()));
  } else if (name == u"toint64") {
    result = Variant(value.AsInt64());
  } else if (IsFloatingConversion(name)) {
    result = Variant(value.AsDouble());
  } else if (name == u"tostring") {
    result = Variant(s);
  } else if (name == u"tochararray") {
    VarArray a;
    for (char16_t c : s)
      a.Items.push_back(Variant(std::u16string(1, c)));
    result = Variant::OfArray(std::move(a));
  } else {
    return TextHelperMember(s, name, args, count, result);
  }
  return true;
}

// Applies a compound assignment's operator to copies. The slots refer to no variable, so no hook
// runs and the operator may overwrite its left operand without touching `current`.
Variant Combine(THtScriptParser& p, TExOperation op, const Variant& current, const Variant& value) {
  if (op == eoNone)
    return value;
  TSlot left, right;
  left.Tmp = current;
  right.Tmp = value;
  ApplyOperator(p, op, left, &right);
  return left.Tmp;
}

} // namespace qev::client
