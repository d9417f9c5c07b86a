// How the client's C++ classes become visible to scripts: every host class registers a
// descriptor (constructors, methods with typed invokers, properties, indexed and default
// properties, fields, events, a generic handler, an enumerator) with the global engine through a
// small fluent builder, and global functions, constants and enumerations likewise.
#pragma once

#include "client/scripter/htscriptparse.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <list>
#include <span>
#include <stdexcept>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace qev::client {

// One script property of a host class. Its accessors are ordinary methods of the class: the
// getter under the property's name, the setter under the name followed by "__set".
struct THtClassProperty {
  std::u16string Name;
  std::u16string LName;
  std::u16string Declaration;
  std::vector<TVarType> IndexTypes;
  TVarType ResultType = varEmpty;
  TScriptClass* ResultClass = nullptr;
  TScriptFunc* Getter = nullptr;
  TScriptFunc* Setter = nullptr;
  bool IsDefault = false;
  bool Indexed() const { return !IndexTypes.empty(); }
};

// Walks a host collection for "for .. in".
class THtScriptEnumerator {
public:
  virtual ~THtScriptEnumerator() = default;
  virtual bool Next() = 0;
  virtual void GetCurrent(Variant& value) = 0;
};

// Calls a host routine: the engine, the routine (for its parameters and defaults), the instance
// (nil for plain functions and class members), the argument slots and the result.
using THostInvoker =
    std::function<void(THtScriptParser& sender, const TScriptFunc& func, TObject* instance,
                       TSlot* args, int count, Variant& result)>;

enum class TDefaultProperty : uint8_t { No, Yes };
enum class TMethodKind : uint8_t { Plain, Destructor };

// A registered host routine: global function, constructor, method or property accessor.
class THtHostFunc : public TScriptFunc {
public:
  THtHostFunc();
  std::u16string ClassName() const override { return u"THtHostFunc"; }
  THostInvoker Invoke;
  TObject* ObjectPtr = nullptr; // the instance bound at registration
  // The routine hands the script an object it made (its C++ result is a std::unique_ptr): the
  // object joins the calling engine's auto-free list. Every other object stays the host's.
  bool AutoFreeResult = false;
};

// Runs a host routine on an instance: the argument-count check, the call stack of the engine,
// ownership of the result, and errors completed with the engine's position.
void RunHostFunc(THtScriptParser& sender, THtHostFunc& func, TObject* instance, TSlot* args,
                 int count, Variant& result);

// Reads the declaration text of a host routine ("add(s: string): Integer") into a new function:
// names, types, var flags, defaults, result type. Errors read "Error registering function %s: %s".
std::unique_ptr<THtHostFunc> ParseHostDeclaration(THtScriptParser& engine,
                                                  std::u16string_view declaration);

// Registration operations on an engine (normally the global one).
TScriptFunc* RegisterHostFunction(THtScriptParser& engine, std::u16string_view declaration,
                                  THostInvoker invoke, bool autoFreeResult = false);
TScriptClass* RegisterHostClass(THtScriptParser& engine, const std::u16string& name,
                                std::type_index type, TScriptClass* parent);
TScriptFunc* AddHostMethod(TScriptClass& cls, std::unique_ptr<THtHostFunc> func);
void RegisterEnum(THtScriptParser& engine, std::initializer_list<const char16_t*> names);
void RegisterObject(THtScriptParser& engine, const std::u16string& varName, TObject* object);
THtClassProperty& AddProperty(THtScriptParser& engine, TScriptClass& cls,
                              const std::u16string& name, const std::u16string& type,
                              const std::u16string& indexType, TDefaultProperty isDefault);

// Look-ups of the registration rules.
TScriptClass* HostClassOf(const THtScriptParser& engine, std::type_index type);
TScriptFunc* FindMethodFor(const TScriptClass& cls, const std::u16string& lowerName,
                           const std::vector<TVarType>& argTypes, bool classOnly);
THtClassProperty* FindProperty(const TScriptClass& cls, const std::u16string& lowerName);
THtClassProperty* FindDefaultProperty(const TScriptClass& cls, TVarType indexType);
TScriptClass* FindGenericHandlerClass(const THtScriptParser& engine, const TScriptClass* cls);
// Whether a value of type code `given` may go to a parameter of type code `declared`.
bool TypeAssignable(TVarType given, TVarType declared);
// Reads a property without index of an object through its getter, outside any script run (a
// debugger's view): false with the message of what its getter raised.
bool ReadPropertyValue(const THtClassProperty& prop, TObject& object, Variant& value,
                       std::u16string& error);
// The type name a property was registered with ("boolean", "TColor", "TStrings").
std::u16string PropertyTypeName(const THtClassProperty& prop);
// Declaration texts for completion lists, filtered by a lower-case prefix.
void GetDeclarations(const TScriptClass& cls, std::vector<std::u16string>& out, bool classMethods,
                     const std::u16string& filter);

// A script routine that a host object calls back (an event property such as OnClick).
// A script routine that a host object calls back (an event property such as OnClick). It holds
// the routine and its engine by handle: once either is freed, the event is simply unset.
// The client's own code may stand in for the script routine (a composite control wiring its
// parts); it is called with no arguments, and a script routine set later replaces it.
class TScriptEvent {
public:
  void Set(TScriptFunc* func, THtScriptParser* owner) {
    fFunc = func && owner ? HandleOfObject(func) : 0;
    fOwner = func && owner ? HandleOfObject(owner) : 0;
    fNative = nullptr;
  }
  void SetNative(std::function<void()> routine) {
    Set(nullptr, nullptr);
    if (routine)
      fNative = [r = std::move(routine)](const std::vector<Variant>&) { r(); };
  }
  // A routine of the host that reads the event's arguments (the sender first).
  void SetNativeArgs(std::function<void(const std::vector<Variant>&)> routine) {
    Set(nullptr, nullptr);
    fNative = std::move(routine);
  }
  void Clear() { Set(nullptr, nullptr); }
  bool Assigned() const { return fNative || (Func() && Owner()); }
  TScriptFunc* Func() const { return dynamic_cast<TScriptFunc*>(ObjectOfHandle(fFunc)); }
  // Runs the routine with the arguments; false when none is set.
  bool Call(const std::vector<Variant>& args) const;
  // The adapters of the host's event types.
  void AsNotifyEvent(TObject& sender) const;
  bool AsCloseQueryEvent(TObject& sender, bool canClose) const;
  // Button is the ordinal of the mouse button, shift the bit set of the shift state.
  void AsMouseDown(TObject& sender, int32_t button, int32_t shift, int32_t x, int32_t y) const;
  void AsMouseMove(TObject& sender, int32_t shift, int32_t x, int32_t y) const;

private:
  THtScriptParser* Owner() const { return dynamic_cast<THtScriptParser*>(ObjectOfHandle(fOwner)); }
  uint32_t fFunc = 0;
  uint32_t fOwner = 0;
  std::function<void(const std::vector<Variant>&)> fNative;
};

// --- Conversion of script values to and from the C++ types of host routines ------------------

// "Cannot cast %s to %s when calling %s" for argument `index` (-1: the instance).
[[noreturn]] void ThrowCastError(const TObject& object, const TScriptFunc& func, int index);
Variant HostArgument(const TScriptFunc& func, TSlot* args, int count, int index);
// The same value read where it stands: the argument's slot, or `fallback` set to the parameter's
// default (no copy of a text or an array, whose shared count every copy would touch).
const Variant& HostArgumentRef(const TScriptFunc& func, TSlot* args, int count, int index,
                               Variant& fallback);
void HostWriteBack(TSlot* args, int count, int index, Variant value);
std::u16string HostString(const Variant& v);

template <typename T> struct THostType;

template <> struct THostType<int32_t> {
  static constexpr TVarType Code = varInteger;
  static int32_t From(const Variant& v, const TScriptFunc&) { return v.AsInteger(); }
  static Variant To(THtScriptParser&, int32_t v) { return Variant(v); }
};
template <> struct THostType<int64_t> {
  static constexpr TVarType Code = varInt64;
  static int64_t From(const Variant& v, const TScriptFunc&) { return v.AsInt64(); }
  static Variant To(THtScriptParser&, int64_t v) { return Variant(v); }
};
template <> struct THostType<double> {
  static constexpr TVarType Code = varDouble;
  static double From(const Variant& v, const TScriptFunc&) { return v.AsDouble(); }
  static Variant To(THtScriptParser&, double v) { return Variant(v); }
};
template <> struct THostType<bool> {
  static constexpr TVarType Code = varBoolean;
  static bool From(const Variant& v, const TScriptFunc&) { return v.AsBoolean(); }
  static Variant To(THtScriptParser&, bool v) { return Variant(v); }
};
template <> struct THostType<std::u16string> {
  static constexpr TVarType Code = varUString;
  static std::u16string From(const Variant& v, const TScriptFunc&) { return HostString(v); }
  static Variant To(THtScriptParser&, std::u16string v) { return Variant(std::move(v)); }
};
template <> struct THostType<Variant> {
  static constexpr TVarType Code = varVariant;
  static Variant From(const Variant& v, const TScriptFunc&) { return v; }
  static Variant To(THtScriptParser&, Variant v) { return v; }
};
// A date-time of scripts: days since 1899-12-30, the fraction the time of day.
struct TDateTimeValue {
  double Days = 0;
};
template <> struct THostType<TDateTimeValue> {
  static constexpr TVarType Code = varDate;
  static TDateTimeValue From(const Variant& v, const TScriptFunc&) {
    return {v.IsEmptyOrNull() ? 0.0 : v.AsDouble()};
  }
  static Variant To(THtScriptParser&, TDateTimeValue v) {
    return Variant::OfDouble(varDate, v.Days);
  }
};
// An object as the class a host routine takes. An object of exactly that class, or of the class
// last found to derive from it (a method of a base class called on objects of one descendant, the
// common case), needs no search of its class's ancestry; the type identities compare by address,
// which never takes a wrong one for a match.
template <typename C> C* CastHostObject(TObject* o) {
  if (!o)
    return nullptr;
  const std::type_info* type = &typeid(*o);
  static std::atomic<const std::type_info*> derived{nullptr};
  if (type == &typeid(C) || type == derived.load(std::memory_order_relaxed))
    return static_cast<C*>(o);
  C* c = dynamic_cast<C*>(o);
  if (c)
    derived.store(type, std::memory_order_relaxed);
  return c;
}

template <typename C> struct THostType<C*> {
  static_assert(std::is_base_of_v<TObject, C>, "host objects derive from TObject");
  static constexpr TVarType Code = varObject;
  static C* From(const Variant& v, const TScriptFunc& f, int index) {
    TObject* o = VarToObject(v);
    if (!o)
      return nullptr;
    if constexpr (std::is_same_v<C, TObject>) {
      return o;
    } else {
      C* c = CastHostObject<C>(o);
      if (!c)
        ThrowCastError(*o, f, index);
      return c;
    }
  }
  static Variant To(THtScriptParser&, C* v) { return ObjectToVar(v); }
};
// An object made for the script: it joins the engine's auto-free list.
template <typename C> struct THostType<std::unique_ptr<C>> {
  static Variant To(THtScriptParser& p, std::unique_ptr<C> v) {
    if (!v)
      return ObjectToVar(nullptr);
    return ObjectToVar(p.CreateObject(std::move(v)));
  }
};

// How one parameter of a host routine is read, passed and (for var parameters) written back.
template <typename A> struct THostParam {
  using Base = std::remove_cv_t<std::remove_reference_t<A>>;
  static constexpr bool IsVar =
      std::is_lvalue_reference_v<A> && !std::is_const_v<std::remove_reference_t<A>>;
  static Base Read(const TScriptFunc& f, TSlot* args, int count, int index) {
    Variant fallback;
    const Variant& value = HostArgumentRef(f, args, count, index, fallback);
    if constexpr (std::is_pointer_v<Base>)
      return THostType<Base>::From(value, f, index);
    else
      return THostType<Base>::From(value, f);
  }
  static void WriteBack(THtScriptParser& p, TSlot* args, int count, int index, Base& value) {
    if constexpr (IsVar)
      HostWriteBack(args, count, index, THostType<Base>::To(p, value));
  }
};

// A text a routine takes by const reference: the argument's own text when it holds one, kept by
// a share of its storage (the routine sees it unchanged, whatever the script does during the
// call), else the argument converted, held the same way. Either way nothing is copied that need
// not be, and the argument moves into the call's tuple of arguments as a pointer and a cell.
struct THostTextArg {
  const std::u16string* Direct = nullptr; // a temporary's text, which nothing else can change
  Variant Held;
  const std::u16string& Get() const { return Direct ? *Direct : Held.RawString(); }
};
template <> struct THostParam<const std::u16string&> {
  using Base = THostTextArg;
  static THostTextArg Read(const TScriptFunc& f, TSlot* args, int count, int index) {
    THostTextArg arg;
    if (index < count && !args[index].Var && args[index].Tmp.Type() == varUString) {
      arg.Direct = &args[index].Tmp.RawString();
      return arg;
    }
    Variant fallback;
    const Variant& value = HostArgumentRef(f, args, count, index, fallback);
    if (value.Type() == varUString)
      arg.Held = value;
    else
      arg.Held = Variant(HostString(value));
    return arg;
  }
  static void WriteBack(THtScriptParser&, TSlot*, int, int, THostTextArg&) {}
};

template <typename R, typename Call>
void StoreHostResult(THtScriptParser& p, Variant& result, Call&& call) {
  if constexpr (std::is_void_v<R>) {
    call();
  } else {
    result = THostType<std::remove_cv_t<std::remove_reference_t<R>>>::To(p, call());
  }
}

// An argument as the routine takes it: a parameter taken by value gets the value read for it
// (moved: a text is not copied a second time), any other one the value itself.
template <typename A, typename T> decltype(auto) PassHostArgument(T& value) {
  if constexpr (std::is_same_v<T, THostTextArg>)
    return value.Get();
  else if constexpr (std::is_reference_v<A>)
    return (value);
  else
    return std::move(value);
}

template <typename... A, typename F, size_t... I>
void InvokeWithArgs(THtScriptParser& p, const TScriptFunc& f, TSlot* args, int count,
                    Variant& result, F&& call, std::index_sequence<I...>) {
  (void)args; // unused by routines without parameters
  (void)count;
  std::tuple<typename THostParam<A>::Base...> values{
      THostParam<A>::Read(f, args, count, static_cast<int>(I))...};
  using R = decltype(call(PassHostArgument<A>(std::get<I>(values))...));
  StoreHostResult<R>(p, result,
                     [&]() -> R { return call(PassHostArgument<A>(std::get<I>(values))...); });
  (THostParam<A>::WriteBack(p, args, count, static_cast<int>(I), std::get<I>(values)), ...);
}

// The signature of a callable: member function pointers and lambdas alike.
template <typename T> struct TCallableTraits : TCallableTraits<decltype(&T::operator())> {};
template <typename C, typename R, typename... A> struct TCallableTraits<R (C::*)(A...)> {
  using Class = C;
  using Result = R;
  using Args = std::tuple<A...>;
};
template <typename C, typename R, typename... A>
struct TCallableTraits<R (C::*)(A...) const> : TCallableTraits<R (C::*)(A...)> {};
template <typename R, typename... A> struct TCallableTraits<R (*)(A...)> {
  using Class = void;
  using Result = R;
  using Args = std::tuple<A...>;
};

// A plain routine (free function or lambda) as an invoker; the instance is ignored.
template <typename F, typename... A> THostInvoker PlainInvoker(F f, std::tuple<A...>*) {
  return [f](THtScriptParser& p, const TScriptFunc& func, TObject*, TSlot* args, int count,
             Variant& result) {
    InvokeWithArgs<A...>(
        p, func, args, count, result,
        [&](auto&&... v) -> decltype(auto) { return f(std::forward<decltype(v)>(v)...); },
        std::index_sequence_for<A...>{});
  };
}
template <typename T> struct TIsUniquePtr : std::false_type {};
template <typename T> struct TIsUniquePtr<std::unique_ptr<T>> : std::true_type {};
template <typename F>
constexpr bool ReturnsOwned = TIsUniquePtr<typename TCallableTraits<F>::Result>::value;

template <typename F> THostInvoker MakePlainInvoker(F f) {
  return PlainInvoker(f, static_cast<typename TCallableTraits<F>::Args*>(nullptr));
}

template <typename C> C& InstanceAs(TObject* instance, const TScriptFunc& func) {
  C* self = CastHostObject<C>(instance);
  if (!self) {
    if (!instance)
      RaiseScriptError(u"Object is nul");
    ThrowCastError(*instance, func, -1);
  }
  return *self;
}

// A member function pointer of C as an invoker on instances of C.
template <typename C, typename M, typename... A>
THostInvoker MemberInvoker(M method, std::tuple<A...>*) {
  return [method](THtScriptParser& p, const TScriptFunc& func, TObject* instance, TSlot* args,
                  int count, Variant& result) {
    C& self = InstanceAs<C>(instance, func);
    InvokeWithArgs<A...>(
        p, func, args, count, result,
        [&](auto&&... v) -> decltype(auto) {
          return (self.*method)(std::forward<decltype(v)>(v)...);
        },
        std::index_sequence_for<A...>{});
  };
}
// A lambda whose first parameter is the instance (C&).
template <typename C, typename F, typename Self, typename... A>
THostInvoker SelfInvoker(F f, std::tuple<Self, A...>*) {
  return [f](THtScriptParser& p, const TScriptFunc& func, TObject* instance, TSlot* args, int count,
             Variant& result) {
    C& self = InstanceAs<C>(instance, func);
    InvokeWithArgs<A...>(
        p, func, args, count, result,
        [&](auto&&... v) -> decltype(auto) { return f(self, std::forward<decltype(v)>(v)...); },
        std::index_sequence_for<A...>{});
  };
}
template <typename C, typename F> THostInvoker MakeMethodInvoker(F f) {
  using Traits = TCallableTraits<F>;
  if constexpr (std::is_member_function_pointer_v<F>)
    return MemberInvoker<C>(f, static_cast<typename Traits::Args*>(nullptr));
  else
    return SelfInvoker<C>(f, static_cast<typename Traits::Args*>(nullptr));
}

// Registers a global host function: RegisterFunction(u"Sqr(X: double): double", fn).
template <typename F>
TScriptFunc* RegisterFunction(THtScriptParser& engine, std::u16string_view declaration, F f) {
  return RegisterHostFunction(engine, declaration, MakePlainInvoker(f), ReturnsOwned<F>);
}
template <typename F> TScriptFunc* RegisterFunction(std::u16string_view declaration, F f) {
  return RegisterFunction(GetScriptGlobal(), declaration, f);
}

// The routines of the built-in library, registered with their declarations unread: a routine
// becomes a host function the first time a look-up names it (THtScriptParser::FindFunction), so
// that starting the library reads only the declarations of the routines scripts use. Entry i
// waits under Names[i]; an entry is read once, under the global's registration lock, and
// published by its atomic pointer, so that look-ups on other threads never see it half made.
struct THtWaitingRoutine {
  std::u16string_view Declaration; // a literal
  THostInvoker Invoke;
  uint64_t Stamp = 0; // when it was registered, against TScriptClass::RegisteredAt
  bool AutoFreeResult = false;
  bool SeesOnlyArguments = false;
  std::atomic<bool> Waiting{false};
  std::atomic<THtHostFunc*> Read{nullptr};
  std::unique_ptr<THtHostFunc> Func; // once read
};
struct THtWaitingRoutines {
  explicit THtWaitingRoutines(std::span<const std::u16string_view> names);
  std::span<const std::u16string_view> Names; // sorted, lower case
  std::unique_ptr<THtWaitingRoutine[]> Entries;
  THtWaitingRoutine* Find(std::u16string_view lowerName) const;

private:
  // Where the names of each first unit (below 128) end in Names: a look-up searches only the
  // names that start as the one it looks for.
  std::array<uint16_t, 128> fEnds{};
};
// Registers a routine of the library: it waits on an engine that keeps waiting routines (the
// global one, while it registers its library) and is registered at once on any other, or when
// its name is not one the library lists. A name registered already is an error at once, as
// for RegisterHostFunction; a declaration that does not read is reported to the look-up that
// first names the routine, which then finds nothing.
void RegisterLibraryRoutine(THtScriptParser& engine, std::u16string_view literalDeclaration,
                            THostInvoker invoke, bool autoFreeResult = false);
template <typename F, size_t N>
void RegisterLibraryFunction(THtScriptParser& engine, const char16_t (&declaration)[N], F f) {
  RegisterLibraryRoutine(engine, std::u16string_view(declaration, N - 1), MakePlainInvoker(f),
                         ReturnsOwned<F>);
}
// Takes a waiting routine out, read or not (its name is unregistered);
// false when none was there.
bool ForgetWaitingRoutine(THtScriptParser& engine, std::u16string_view lowerName);
// Every global routine of an engine as scripts see it: its own and the library's routines that
// wait, each of those read now.
void ForEachRoutine(THtScriptParser& engine,
                    const std::function<void(std::u16string_view lowerName, TScriptFunc&)>& visit);

// A member of a host class as registered: what reading it later takes. A class keeps its members
// in this form until something first looks at them (EnsureHostMembers); the declaration texts
// are read then, in the order they were registered.
enum class THostMemberForm : uint8_t {
  Constructor,
  InitConstructor,
  Method,
  Destructor,
  ClassMethod,
  Property,
  Field,
  Event,
  SeeOnlyArguments,
};
// A text handed to a registration. Nearly all are literals, which live as long as the program
// and are kept where they are; any other text is copied into the member that keeps it.
struct THostText {
  template <size_t N> THostText(const char16_t (&literal)[N]) : Literal(literal, N - 1) {}
  THostText(std::u16string text) : Copy(std::move(text)), IsCopy(true) {}
  std::u16string_view Literal;
  std::u16string Copy;
  bool IsCopy = false;
};
struct THtPendingMember {
  THostMemberForm Form = THostMemberForm::Method;
  bool AutoFreeResult = false;
  bool Indexed = false;
  TDefaultProperty IsDefault = TDefaultProperty::No;
  uint64_t Stamp = 0;          // when it was registered, against TScriptClass::RegisteredAt
  std::u16string_view Text;    // a routine's declaration; a property's name; the members
                               // SeeOnlyArguments marks, separated by commas
  std::u16string_view Type;    // a property's type
  std::u16string_view IndexType; // an indexed property's index type
  THostInvoker Invoke;         // the routine; a property's getter
  THostInvoker SetInvoke;      // a property's setter (empty: read-only)
  // The texts above that are not literals, where they stay (none for most members).
  std::unique_ptr<std::u16string[]> Copies;
  enum TTextSlot : uint8_t { TextSlot, TypeSlot, IndexTypeSlot };
  // The text kept for as long as the member is: the literal itself, or a copy made here.
  std::u16string_view Keep(THostText&& text, TTextSlot slot);
};
struct THtPendingMembers {
  THtScriptParser* Engine = nullptr; // the engine the class is registered with
  // A node each: the library's first start registers about a thousand members over some seventy
  // classes, and vectors' spare capacity and the moves of their growth made up a third of the
  // memory that start first touches.
  std::list<THtPendingMember> Members;
  // The members waiting under each lower-case name (a property's setter under the property's),
  // in the order registered: a script that uses three members of a class with two hundred reads
  // those three. Made on the first look-up of one name.
  // The keys are the members' own texts, compared without regard to case: filing a thousand
  // members makes no copies.
  struct TNameHash {
    size_t operator()(std::u16string_view name) const { return NameHashOf(name); }
  };
  struct TNameEqual {
    bool operator()(std::u16string_view a, std::u16string_view b) const {
      return SameText(a, b);
    }
  };
  std::unordered_map<std::u16string_view, std::vector<std::list<THtPendingMember>::iterator>,
                     TNameHash, TNameEqual>
      ByName;
  bool Indexed = false;
  bool Resolving = false;
  // What a reading ahead (ReadHostMembersAhead) could not read, under the name read: reported to
  // the first look-up of that name (or of the whole class), as that look-up's own reading would
  // have. The class counts as waiting while one is held.
  std::vector<std::pair<std::u16string, std::u16string>> HeldErrors;
};
// Adds a member to those the class has waiting.
void AddPendingMember(THtScriptParser& engine, TScriptClass& cls, THtPendingMember&& member);

// The fluent builder of a host class C:
//   RegisterScriptClass<TThing>(u"TThing")
//       .Constructor(u"Create(aName: string)", [](std::u16string n) { return ...unique_ptr; })
//       .Method(u"add(s: string): Integer", &TThing::Add)
//       .Property(u"Caption", u"string", &TThing::GetCaption, &TThing::SetCaption);
// What it registers is read when the class's members are first looked at: a declaration that
// cannot be read is reported then, to whatever looked.
template <typename C> class THostClassBuilder {
public:
  THostClassBuilder(THtScriptParser& engine, TScriptClass& cls) : fEngine(engine), fClass(cls) {}
  TScriptClass& Class() const { return fClass; }

  // The factory returns std::unique_ptr<C>: what it makes belongs to the engine that called it.
  template <typename F> THostClassBuilder& Constructor(THostText declaration, F f) {
    return Routine(THostMemberForm::Constructor, std::move(declaration), MakePlainInvoker(f),
                   ReturnsOwned<F>);
  }
  // A constructor that decides itself who owns what it makes (a component with an owner).
  THostClassBuilder& RawConstructor(THostText declaration, THostInvoker invoke) {
    return Routine(THostMemberForm::Constructor, std::move(declaration), std::move(invoke), false);
  }
  // A constructor inherited by the classes registered below C: the engine makes an instance of
  // the class named at the call (TButton.Create(self) with the constructor of an ancestor) and
  // hands it over as the instance; the invoker sets it up and may hand it to an owner (the engine
  // owns it otherwise). A class that cannot be made without arguments cannot inherit it.
  THostClassBuilder& InitConstructor(THostText declaration, THostInvoker invoke) {
    return Routine(THostMemberForm::InitConstructor, std::move(declaration), std::move(invoke), false);
  }
  // An instance method: a member function pointer of C, or a lambda taking C& first.
  template <typename F> THostClassBuilder& Method(THostText declaration, F f) {
    return Routine(THostMemberForm::Method, std::move(declaration), MakeMethodInvoker<C>(f),
                   ReturnsOwned<F>);
  }
  // A class method, called on the class name (TThing.Count()).
  template <typename F> THostClassBuilder& ClassMethod(THostText declaration, F f) {
    return Routine(THostMemberForm::ClassMethod, std::move(declaration), MakePlainInvoker(f),
                   ReturnsOwned<F>);
  }
  // A method that works on the raw argument slots (variable argument lists, the engine itself).
  THostClassBuilder& RawMethod(THostText declaration, THostInvoker invoke,
                               TMethodKind kind = TMethodKind::Plain) {
    return Routine(kind == TMethodKind::Destructor ? THostMemberForm::Destructor
                                                   : THostMemberForm::Method,
                   std::move(declaration), std::move(invoke), false);
  }
  // A plain property; pass nullptr as the setter of a read-only one.
  template <typename G, typename S = std::nullptr_t>
  THostClassBuilder& Property(THostText name, THostText type, G getter,
                              S setter = nullptr) {
    return PropertyOf(THostMemberForm::Property, std::move(name), std::move(type), nullptr,
                      TDefaultProperty::No, MakeMethodInvoker<C>(getter), SetterInvoker(setter));
  }
  // An indexed property (obj.Items[i]); the default one also serves obj[i].
  template <typename G, typename S = std::nullptr_t>
  THostClassBuilder& IndexedProperty(THostText name, THostText type, THostText indexType,
                                     G getter, S setter = nullptr,
                                     TDefaultProperty isDefault = TDefaultProperty::No) {
    return PropertyOf(THostMemberForm::Property, std::move(name), std::move(type), &indexType,
                      isDefault, MakeMethodInvoker<C>(getter), SetterInvoker(setter));
  }
  // A data member read and written directly, shown as "field Name: type".
  template <typename T>
  THostClassBuilder& Field(THostText name, THostText type, T C::*member) {
    return PropertyOf(
        THostMemberForm::Field, std::move(name), std::move(type), nullptr, TDefaultProperty::No,
        MakeMethodInvoker<C>([member](C& self) -> T { return self.*member; }),
        MakeMethodInvoker<C>([member](C& self, T value) { self.*member = std::move(value); }));
  }
  // An event: scripts assign a routine (or nil); the host fires it through TScriptEvent.
  THostClassBuilder& Event(THostText name, TScriptEvent C::*member) {
    auto getter = [member](C& self) -> TObject* { return (self.*member).Func(); };
    auto setter = [member](C& self, Variant value) {
      TObject* o = value.IsEmptyOrNull() ? nullptr : VarToObject(value);
      auto* f = dynamic_cast<TScriptFunc*>(o);
      if (!f) {
        if (!o)
          (self.*member).Clear();
        return;
      }
      (self.*member).Set(f, f->Owner);
    };
    return PropertyOf(THostMemberForm::Event, std::move(name), u"TObject", nullptr, TDefaultProperty::No,
                      MakeMethodInvoker<C>(getter), MakeMethodInvoker<C>(setter));
  }
  // The members registered above under these (lower-case) names, getters of properties
  // included, see the calling script only through their arguments: no callback, no event, no
  // variable looked up by name. Compiled code calls them without handing its variables over.
  THostClassBuilder& SeeOnlyArguments(std::initializer_list<std::u16string_view> names) {
    std::u16string joined;
    for (std::u16string_view name : names)
      joined.append(joined.empty() ? u"" : u",").append(name);
    THtPendingMember member;
    member.Form = THostMemberForm::SeeOnlyArguments;
    member.Text = member.Keep(std::move(joined), THtPendingMember::TextSlot);
    AddPendingMember(fEngine, fClass, std::move(member));
    return *this;
  }
  THostClassBuilder& Handler(TGenericHandler handler) {
    fClass.GenericHandler = handler;
    fClass.InheritedGenericHandler = std::move(handler);
    return *this;
  }
  template <typename E> THostClassBuilder& Enumerator() {
    fClass.EnumeratorClass = [](TObject& o) -> std::unique_ptr<THtScriptEnumerator> {
      return std::make_unique<E>(dynamic_cast<C&>(o));
    };
    return *this;
  }

private:
  THostClassBuilder& Routine(THostMemberForm form, THostText declaration, THostInvoker invoke,
                             bool autoFreeResult) {
    THtPendingMember member;
    member.Form = form;
    member.AutoFreeResult = autoFreeResult;
    member.Text = member.Keep(std::move(declaration), THtPendingMember::TextSlot);
    member.Invoke = std::move(invoke);
    AddPendingMember(fEngine, fClass, std::move(member));
    return *this;
  }
  THostClassBuilder& PropertyOf(THostMemberForm form, THostText name, THostText type,
                                THostText* indexType, TDefaultProperty isDefault,
                                THostInvoker getter, THostInvoker setter) {
    THtPendingMember member;
    member.Form = form;
    member.Indexed = indexType != nullptr;
    member.IsDefault = isDefault;
    member.Text = member.Keep(std::move(name), THtPendingMember::TextSlot);
    member.Type = member.Keep(std::move(type), THtPendingMember::TypeSlot);
    if (indexType)
      member.IndexType = member.Keep(std::move(*indexType), THtPendingMember::IndexTypeSlot);
    member.Invoke = std::move(getter);
    member.SetInvoke = std::move(setter);
    AddPendingMember(fEngine, fClass, std::move(member));
    return *this;
  }
  template <typename S> static THostInvoker SetterInvoker(S setter) {
    if constexpr (std::is_same_v<S, std::nullptr_t>)
      return {};
    else
      return MakeMethodInvoker<C>(setter);
  }
  THtScriptParser& fEngine;
  TScriptClass& fClass;
};

// Registers (or extends) the script class of the host class C under `name`. Parent is the host
// base class whose registration the class inherits members and handlers from; it must have been
// registered before (TObject always is).
template <typename C, typename Parent = TObject>
THostClassBuilder<C> RegisterScriptClass(const std::u16string& name,
                                         THtScriptParser& engine = GetScriptGlobal()) {
  static_assert(std::is_base_of_v<Parent, C>, "Parent must be a base class of C");
  TScriptClass* parent = nullptr;
  if constexpr (!std::is_same_v<C, TObject>)
    parent = HostClassOf(engine, typeid(Parent));
  TScriptClass* cls = RegisterHostClass(engine, name, typeid(C), parent);
  if constexpr (std::is_default_constructible_v<C> && !std::is_abstract_v<C>)
    cls->MakeInstance = [] { return std::unique_ptr<TObject>(std::make_unique<C>()); };
  return THostClassBuilder<C>(engine, *cls);
}

} // namespace qev::client
