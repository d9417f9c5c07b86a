// The built-in library that the global engine registers before any client module: constants,
// the routines that work on the raw argument stack, text and number routines, the root classes
// and the console object of scripts.
#include "client/scripter/htscriptparse.h"

#include "client/scripter/htscriptparse.async.h"
#include "client/scripter/htscriptparse.expressions.h"
#include "client/scripter/htscriptparse.library.h"
#include "client/scripter/htscriptparse.registry.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace qev::client {

namespace {

// What an argument left out reads as: one value made at start-up, so that the magic routines'
// reads of their arguments (made in place, a few instructions) ask no guard of a local static.
const Variant NoArgument{};

// Reads one argument without the caller having to check the count first: an index at or past count
// gives the shared NoArgument. Otherwise the reference comes from the slot itself, so it must not
// be kept beyond the slot.
[[gnu::always_inline]] inline const Variant& Arg(TSlot* args, int count, int index) {
  if (index >= count)
    return NoArgument;
  // The get hook has to run before Get, because it may refresh the variable's value; read the
  // other way round, a routine would work on the value from before the hook.
  if (args[index].Var)
    args[index].Var->RunGetHook();
  return args[index].Get();
}

// Gives routines that change their argument the variable behind the first slot. A call without
// arguments, or with a first argument that has no variable behind it, ends in a script error
// naming the routine. RuntimeError must not return here, since the next line dereferences the
// pointer.
TExVariable& RequireVariable(THtScriptParser& p, TSlot* args, int count, const char16_t* name) {
  if (count < 1 || !args[0].Var)
    p.RuntimeError(std::u16string(u"Variable required for ") + name + u" procedure");
  return *args[0].Var;
}

// Builds the text of one console line: arguments separated by single spaces, so "a" and 1 give "a
// 1". An array appears only as a placeholder and is not walked. No arguments give an empty text.
std::u16string Join(TSlot* args, int count) {
  std::u16string text;
  for (int i = 0; i < count; ++i) {
    if (i > 0)
      text += u" ";
    const Variant& v = Arg(args, count, i);
    text += v.IsArray() ? u"(array)" : v.ToText();
  }
  return text;
}

// Copies the arguments into a new array in their order. Objects and ranges are rewritten into
// plainer values on the way; everything else goes in as it is.
Variant MakeArray(TSlot* args, int count) {
  VarArray a;
  a.Items.reserve(count);
  for (int i = 0; i < count; ++i) {
    const Variant& v = Arg(args, count, i);
    if (v.Type() == varObject) {
      // An object is stored as its handle in a plain 32-bit integer, so the element no longer has
      // the object type when it is read back.
      a.Items.push_back(Variant::OfInt(varInteger, static_cast<int32_t>(v.RawHandle())));
    } else if (v.Type() == varRange) {
      // A range becomes a nested array of its two bounds, low first: the range 3 to 7 is stored as
      // the element [3, 7].
      VarArray bounds;
      bounds.Items = {Variant(v.RangeLow()), Variant(v.RangeHigh())};
      a.Items.push_back(Variant::OfArray(std::move(bounds)));
    } else {
      // Depth follows the most deeply nested element, so it has to be raised before the value goes
      // in; it is never lowered here.
      a.Depth = std::max(a.Depth, NestingAsElement(v) + 1);
      a.Items.push_back(v);
    }
  }
  return Variant::OfArray(std::move(a));
}

// An integer value moved by `step` within its own type, wrapping at the type's width as the
// platform's Inc and Dec do; false for a value that is not an integer. A uint64 is held as its
// 64-bit pattern.
bool StepInteger(Variant& v, uint64_t step) {
  struct TWidth {
    TVarType Type;
    int Bits;
    bool Signed;
  };
  static constexpr TWidth widths[] = {{varShortInt, 8, true},  {varByte, 8, false},
                                      {varSmallint, 16, true}, {varWord, 16, false},
                                      {varInteger, 32, true},  {varLongWord, 32, false},
                                      {varInt64, 64, true},    {varUInt64, 64, true}};
  const TVarType type = v.Type();
  // A type missing from the table makes the routine return false with the value untouched.
  const auto* width = std::find_if(std::begin(widths), std::end(widths),
                                   [type](const TWidth& w) { return w.Type == type; });
  if (width == std::end(widths))
    return false;
  // The sum is made in unsigned arithmetic, where overflow is defined to wrap. A decrement arrives
  // as a step of 0 - n and wraps to the right result the same way.
  const uint64_t sum = static_cast<uint64_t>(v.RawInt()) + step;
  const int unused = 64 - width->Bits;
  // Shifting up and back clears the bits above the type's width. A byte 250 stepped by 10 gives
  // 260, and 260 with its upper 56 bits cleared is 4.
  const uint64_t kept = unused ? (sum << unused) >> unused : sum;
  // The sign bit of a signed type spreads over the bits above the type's.
  const uint64_t sign = width->Signed && unused ? (kept >> (width->Bits - 1)) & 1u : 0u;
  // A shortint 127 stepped by 1 gives kept = 128 with bit 7 set, so the bits from 8 upwards are
  // filled with ones and the value reads -128. For the 64-bit types sign is always 0, which also
  // avoids a shift by 64, undefined in C++.
  v.SetInt(type, static_cast<int64_t>(sign ? kept | (~uint64_t{0} << width->Bits) : kept));
  return true;
}

// Does the work of both Inc and Dec: runs the variable's get hook, changes the value by one of
// three routes, runs the set hook and then returns the new value as an integer. The step is 1 when
// no second argument is given.
void AddStep(THtScriptParser& p, TSlot* args, int count, Variant& result, bool increment,
             const char16_t* name) {
  TExVariable& x = RequireVariable(p, args, count, name);
  // The hook comes before FValue is read, so that the step is added to the current value.
  x.RunGetHook();
  Variant& v = x.FValue;
  // Short route for the common case, a plain integer moved by one. The unsigned addition makes
  // 2147483647 plus 1 wrap to -2147483648 without signed overflow.
  if (count < 2 && v.Type() == varInteger) {
    uint32_t step = increment ? 1u : static_cast<uint32_t>(-1);
    v.SetInt(varInteger, static_cast<int32_t>(static_cast<uint32_t>(v.RawInt()) + step));
  } else if (v.IsOrdinal()) {
    // Every integer type moves in its own width: an int64 past 32 bits stays exact.
    const uint64_t n = count >= 2 ? static_cast<uint64_t>(Arg(args, count, 1).AsInt64()) : 1u;
    // The step is made on a copy, so the variable keeps its old value if the conversion to its
    // declared type throws. The conversion is skipped when the variable can hold the result as it
    // stands.
    Variant moved = v;
    StepInteger(moved, increment ? n : 0 - n);
    v = x.KeepsAsIs(moved) ? std::move(moved) : ConvertToDeclared(moved, x.DataType);
  } else {
    // Values that are not ordinal go through the script's own plus and minus operators, which
    // leave their result in the left slot. Working in temporary slots keeps the variable unchanged
    // until the operator has succeeded.
    TSlot left, right;
    left.Tmp = v;
    right.Tmp = count >= 2 ? Arg(args, count, 1) : Variant(int32_t{1});
    // An Inc without a step first turns the value into an integer; with an explicit step the
    // operator gets the value in its own type.
    if (increment && count < 2)
      left.Tmp = Variant(left.Tmp.AsInteger());
    ApplyOperator(p, increment ? eoPlus : eoMinus, left, &right);
    if (increment)
      v = left.Tmp;
    else
      v = x.KeepsAsIs(left.Tmp) ? left.Tmp : ConvertToDeclared(left.Tmp, x.DataType);
  }
  // The set hook runs only after the new value is in place, and before the result is read, so a
  // change made by the hook shows in what the script gets back.
  x.RunSetHook();
  // The variable has already been changed here. If its new value cannot be read as an integer,
  // only the returned number falls back to 0; the step itself stands and no error reaches the
  // script.
  try {
    result = Variant(x.FValue.AsInteger());
  } catch (const EVariantError&) {
    result = Variant(int32_t{0});
  }
}

// Resizes the variable in place, so the first argument must be a variable and not just a value.
// Arrays are tried before strings, and a variable that is neither ends in a script error.
void SetLength(THtScriptParser& p, TSlot* args, int count, Variant&) {
  if (count < 2 || !args[0].Var)
    p.RuntimeError(u"SetLength works for string or array variables only");
  TExVariable& v = *args[0].Var;
  // A negative length counts as 0 and empties the array or string.
  const int32_t length = std::max(0, Arg(args, count, 1).AsInteger());
  // Far beyond what a window script needs; refusing keeps a script from exhausting memory.
  if (length > (1 << 24))
    p.RuntimeError(u"SetLength: length out of range");
  // The declared type counts as well as the value: a variable declared as an array but not yet
  // holding one gets an empty array first. Elements declared as strings, or with no element type,
  // are kept as variants.
  if (v.FValue.IsArray() || (v.DataType & varArray)) {
    if (!v.FValue.IsArray()) {
      VarArray a;
      TVarType element = static_cast<TVarType>(v.DataType & ~varArray);
      a.ElementType =
          element == 0 || element == varOleStr || element == varString || element == varUString
              ? varVariant
              : element;
      v.FValue = Variant::OfArray(std::move(a));
    }
    // Growing keeps the existing elements and fills the new places with an empty variant or with
    // the zero of the element type; shrinking drops elements from the end.
    VarArray& a = v.FValue.MutableArray();
    a.Items.resize(length,
                   a.ElementType == varVariant ? Variant() : ZeroOfType(a.ElementType, false));
    return;
  }
  if (v.FValue.IsString()) {
    // The value is retyped before its text is changed, so a varOleStr comes out as varUString. New
    // places in a longer string are filled with spaces.
    if (v.FValue.Type() == varOleStr)
      v.FValue.Retype(varUString);
    v.FValue.MutableString().resize(length, u' ');
    return;
  }
  p.RuntimeError(u"SetLength works for string or array variables only");
}

// Sets up the script's console as one handler that picks the action by member name. It returns
// false for an unknown member or for an instance that is not a THtConsole, which tells the caller
// that nothing was handled.
void ConsoleHandlerRegister(THtScriptGlobal& g) {
  TScriptClass* console = g.RegisterClass(u"THtConsole");
  // Found by its type, as a host class is: asking for the class of an engine's console (each
  // script's console.log) then needs nothing of the library.
  g.HostClasses[typeid(THtConsole)] = console;
  console->MakeInstance = [] { return std::unique_ptr<TObject>(std::make_unique<THtConsole>()); };
  console->GenericHandler = [](THtScriptParser& p, TObject* instance, const std::u16string& member,
                               TSlot* args, int count, Variant&) {
    auto* self = dynamic_cast<THtConsole*>(instance);
    if (!self)
      return false;
    // Names are compared in lower case, so the literals below must be lower case too; that is why
    // timeEnd appears as "timeend".
    const std::u16string name = LowerName(member);
    THtScriptDebugger* d = p.Debugger();
    // Without a debugger the messages are dropped, while the rest of each member still works:
    // assert still raises its error and the timers still run.
    auto report = [&](THtConsoleMessageType type, const std::u16string& text) {
      if (d)
        d->OnConsoleLog(p, type, text);
    };
    if (name == u"log" || name == u"info" || name == u"warn" || name == u"error") {
      THtConsoleMessageType type = name == u"log"    ? cmtLog
                                   : name == u"info" ? cmtInfo
                                   : name == u"warn" ? cmtWarn
                                                     : cmtError;
      report(type, Join(args, count));
      return true;
    }
    if (name == u"assert") {
      const Variant& condition = Arg(args, count, 0);
      // Only a boolean false fails the assertion. A number 0, an empty value or a missing argument
      // passes.
      if (condition.Type() == varBoolean && condition.RawInt() == 0) {
        std::u16string message = Arg(args, count, 1).ToText();
        // The message goes to the debugger first, because RuntimeError ends the handler.
        report(cmtError, message);
        p.RuntimeError(u"Assertion failed: " + message);
      }
      return true;
    }
    if (name == u"time") {
      std::u16string label = Arg(args, count, 0).ToText();
      // emplace leaves an existing label alone, so a second time("load") before timeEnd does not
      // restart the timer; the elapsed time still counts from the first call.
      self->TimeList.emplace(label, self->GetTicks());
      return true;
    }
    if (name == u"timeend") {
      std::u16string label = Arg(args, count, 0).ToText();
      auto it = self->TimeList.find(label);
      // A label that was never started, or was already ended, is ignored without a message.
      // Erasing the entry lets the same label be started afresh.
      if (it != self->TimeList.end()) {
        report(cmtInfo, label + u": " + IntToText(self->GetTicks() - it->second) + u"ms");
        self->TimeList.erase(it);
      }
      return true;
    }
    return false;
  };
}

// Registers the root class and the exception classes. TObject has to be here before
// AdoptRootlessClasses runs, since that looks the root up by its C++ type.
void ClassesRegister(THtScriptGlobal& g) {
  RegisterScriptClass<TObject>(u"TObject", g)
      // Inherited by every class that can be made without arguments: TStrings.Create() makes a
      // TStrings.
      .InitConstructor(u"Create()",
                       [](THtScriptParser&, const TScriptFunc&, TObject*, TSlot*, int, Variant&) {})
      .RawMethod(
          u"free()",
          [](THtScriptParser& p, const TScriptFunc&, TObject* instance, TSlot*, int, Variant&) {
            // Only objects the script owns are freed; host objects stay with the host, which
            // alone knows their lifetime.
            auto& owned = p.ScriptObjects;
            for (auto it = owned.begin(); it != owned.end(); ++it) {
              if (it->get() == instance) {
                owned.erase(it);
                // The erase invalidates the iterator, so the loop has to stop here.
                break;
              }
            }
          },
          TMethodKind::Destructor)
      .Method(u"ClassName(): string", [](TObject& self) { return self.ClassName(); });
  TScriptClass* exception = g.RegisterClass(u"Exception");
  // One handler serves the three exception classes below. It reads and writes the C++ Exception
  // object directly, with "message__set" as the name for writing to message.
  exception->GenericHandler = [](THtScriptParser&, TObject* instance, const std::u16string& member,
                                 TSlot* args, int count, Variant& result) {
    auto* e = dynamic_cast<Exception*>(instance);
    if (!e)
      return false;
    if (SameText(member, u"message")) {
      result = Variant(e->Message);
      return true;
    }
    if (SameText(member, u"message__set")) {
      e->Message = Arg(args, count, count - 1).ToText();
      return true;
    }
    if (SameText(member, u"classname")) {
      result = Variant(e->ClassName());
      return true;
    }
    return false;
  };
  // The new exception is handed to the calling parser, which owns it from then on, and the script
  // receives only a handle. Exception.Create and ECustomException.Create share this routine, so
  // both make an ECustomException.
  auto create = [](THtScriptParser& p, TSlot* args, int count, Variant& result) {
    TObject* e = p.CreateObject(std::make_unique<ECustomException>(Arg(args, count, 0).ToText()));
    result = ObjectToVar(e);
  };
  TScriptClass* custom = g.RegisterClass(u"ECustomException");
  custom->AddMethod(u"Create", 1, create);
  custom->GenericHandler = exception->GenericHandler;
  exception->AddMethod(u"Create", 1, create);
  g.RegisterClass(u"EHtScriptException")->GenericHandler = exception->GenericHandler;
}

} // namespace

namespace {

// The global engine being registered on this thread: its own look-ups then see what is there so
// far instead of waiting for themselves.
thread_local const THtScriptGlobal* tRegistering = nullptr;

// Marks the global as being registered for the length of a scope. The previous mark is restored
// even when a registration throws, so scopes can be nested.
struct TRegistering {
  explicit TRegistering(const THtScriptGlobal* g) : Outer(tRegistering) { tRegistering = g; }
  ~TRegistering() { tRegistering = Outer; }
  const THtScriptGlobal* Outer;
};

// Every class of the library answers the root's members (free) through its parent chain.
void AdoptRootlessClasses(THtScriptParser& g) {
  TScriptClass* root = HostClassOf(g, typeid(TObject));
  // The root is left out, as it would otherwise become its own parent and the chain would never
  // end. Classes that already have a parent are skipped, so the pass can be repeated after more
  // classes have been added.
  for (auto& [key, cls] : g.Classes)
    if (cls.get() != root && !cls->Parent)
      cls->Parent = root;
}

// The library's routines see the calling script only through their arguments (a variable passed
// for a var parameter included), so compiled code may call them without handing its variables
// over: all but those that look a variable up by name.
void MarkRoutinesThatSeeOnlyArguments(THtScriptParser& g) {
  // The comparison is exact, so it relies on the routine names being held in lower case. A new
  // routine that looks up variables by name has to be added here.
  auto seesOnlyArguments = [](std::u16string_view name) {
    return name != u"eval" && name != u"jquery";
  };
  for (auto& [name, f] : g.Procedures)
    f->SeesOnlyArguments = seesOnlyArguments(name);
  // The routines waiting to be read take the mark when they are.
  const THtWaitingRoutines& waiting = *g.WaitingRoutines;
  // Names and Entries run in parallel: the name at an index belongs to the entry at the same
  // index.
  for (size_t i = 0; i < waiting.Names.size(); ++i)
    waiting.Entries[i].SeesOnlyArguments = seesOnlyArguments(waiting.Names[i]);
}

} // namespace

// Registers only the classes and the console object; constants and routines wait for
// EnsureLibrary. The mark on this thread comes first, so that look-ups made along the way do not
// start the full registration. The console object is set last, after its class exists.
void THtScriptGlobal::RegisterCore() {
  TRegistering registering(this);
  ScriptGlobal = this;
  ClassesRegister(*this);
  ConsoleHandlerRegister(*this);
  RegisterEngineClass(*this);
  AdoptRootlessClasses(*this);
  SetObj(u"console", Console.get());
}

bool THtScriptGlobal::RegisteringHere() const {
  return tRegistering == this;
}

// Registers the library once, at first need. The check is made without the lock for the usual case
// and again under it, since another thread may have finished in between. A thread that is already
// registering this global returns at once instead of waiting for itself.
void THtScriptGlobal::EnsureLibrary() {
  if (LibraryRegistered() || RegisteringHere())
    return;
  std::lock_guard lock(fLibraryLock);
  if (LibraryRegistered())
    return;
  TRegistering registering(this);
  RegisterLibrary();
  // Taken out first: a registration may hand over another one, which then runs at once.
  std::vector<std::function<void(THtScriptGlobal&)>> waiting = std::move(fOnFirstUse);
  fOnFirstUse.clear();
  for (auto& registration : waiting) {
    try {
      registration(*this);
    } catch (...) {
      // What it registered before it failed stays; the library must still end up whole.
    }
  }
  // The ready mark is set after the waiting registrations, so no other thread takes the early exit
  // while the library is half filled. If RegisterLibrary throws, the mark stays unset and a later
  // call tries again.
  fLibraryReady.store(true, std::memory_order_release);
  fFirstUseWaiting.store(false, std::memory_order_release);
}

// Queues the registration while the library is not yet there; otherwise, or when called from
// within a registration on this thread, runs it at once. An exception reaches the caller when it
// runs here, but is swallowed when it runs from the queue.
void THtScriptGlobal::RegisterOnFirstUse(std::function<void(THtScriptGlobal&)> registration) {
  if (!LibraryRegistered() && !RegisteringHere()) {
    std::lock_guard lock(fLibraryLock);
    // Checked again under the lock: had the library been finished meanwhile, a queued entry would
    // never run. In that case the block ends and frees the lock before the registration is called
    // below.
    if (!LibraryRegistered()) {
      fOnFirstUse.push_back(std::move(registration));
      fFirstUseWaiting.store(true, std::memory_order_release);
      return;
    }
  }
  registration(*this);
}

THtScriptGlobal::TRegistrationScope::TRegistrationScope(THtScriptGlobal& global)
    : fOuter(tRegistering) {
  // The lock is taken only by the outermost scope for this global; a nested one already runs under
  // it. The test must come before the mark is set, as it reads that same mark.
  if (!global.RegisteringHere())
    fLock = std::unique_lock(global.fLibraryLock);
  tRegistering = &global;
}

THtScriptGlobal::TRegistrationScope::~TRegistrationScope() {
  // The mark is restored in the body, and the lock is released after it, when the members are
  // destroyed.
  tRegistering = fOuter;
}

void THtScriptGlobal::RunAsRegistration(const std::function<void()>& work) {
  TRegistrationScope registering(*this);
  work();
}

// Fills the global with constants, the routines on raw arguments and then the other parts of the
// library. EnsureLibrary calls it with the lock held and this thread marked.
void THtScriptGlobal::RegisterLibrary() {
  // Has to exist before the last step, which goes through the waiting routines to mark them.
  WaitingRoutines = std::make_unique<THtWaitingRoutines>(LibraryNames(TGlobalName::Routine));
  RegisterConst(u"nil", Variant::OfHandle(0));
  RegisterConst(u"Null", Variant::Null());
  RegisterConst(u"MaxInt", Variant(int32_t{2147483647}));
  RegisterConst(u"MaxWord", Variant::OfInt(varWord, 65535));
  RegisterConst(u"Pi", Variant(3.141592653589793));
  RegisterConst(u"sLineBreak", Variant::OfString(varString, u"\r\n"));

  auto makeArray = [](THtScriptParser&, TSlot* args, int count, Variant& result) {
    result = MakeArray(args, count);
  };
  RegisterMagic(u"_createarray", -1, makeArray);
  RegisterMagic(u"MakeArray", -1, makeArray, u"function MakeArray(item1, ..itemN): array");
  RegisterMagic(
      u"Length", 1,
      [](THtScriptParser&, TSlot* args, int count, Variant& result) {
        const Variant& v = Arg(args, count, 0);
        if (v.IsArray())
          result = Variant(static_cast<int32_t>(v.RawArray().Items.size()));
        else if (v.Type() == varUString)
          result = Variant(static_cast<int32_t>(v.RawString().size()));
        else
          result = Variant(int32_t{-1});
      },
      u"function Length(Variable: array or string): integer");
  RegisterMagic(
      u"High", 1,
      [](THtScriptParser&, TSlot* args, int count, Variant& result) {
        const Variant& v = Arg(args, count, 0);
        if (v.IsArray()) {
          result = Variant(v.RawArray().High());
        } else if (v.Type() == varInteger) {
          // An integer argument is taken as the code of a variant type, and the answer is the
          // largest value of that type. A code not listed leaves the result as it was passed in.
          switch (v.RawInt()) {
          case varSmallint:
            result = Variant(int32_t{32767});
            break;
          case varInteger:
            result = Variant(int32_t{2147483647});
            break;
          case varByte:
            result = Variant(int32_t{255});
            break;
          case varWord:
            result = Variant(int32_t{65535});
            break;
          case varLongWord:
            result = Variant::OfInt(varLongWord, 4294967295LL);
            break;
          case varInt64:
            result = Variant(int64_t{INT64_MAX});
            break;
          case varUInt64:
            // A uint64 is held as its bit pattern, so -1, with all 64 bits set, stands for
            // 18446744073709551615.
            result = Variant::OfInt(varUInt64, -1);
            break;
          default:
            break;
          }
        } else if (v.Type() == varUString) {
          result = Variant(static_cast<int32_t>(v.RawString().size()));
        } else {
          result = Variant(int32_t{-1});
        }
      },
      u"function High(Value): integer");
  RegisterMagic(u"SetLength", 2, SetLength,
                u"procedure SetLength(a: array or string; NewLength: integer)");
  RegisterMagic(
      u"Inc", -1,
      [](THtScriptParser& p, TSlot* args, int count, Variant& result) {
        AddStep(p, args, count, result, true, u"Inc");
      },
      u"function Inc(var X): integer");
  RegisterMagic(
      u"Dec", -1,
      [](THtScriptParser& p, TSlot* args, int count, Variant& result) {
        AddStep(p, args, count, result, false, u"Dec");
      },
      u"function Dec(var X): integer");
  RegisterMagic(
      u"Assigned", 1,
      [](THtScriptParser&, TSlot* args, int count, Variant& result) {
        const Variant& v = Arg(args, count, 0);
        if (v.IsEmptyOrNull())
          result = Variant(false);
        else if (v.Type() == varObject)
          result = Variant(v.AsObject() != nullptr);
        else if (v.IsOrdinal())
          result = Variant(v.RawInt() != 0);
        else
          result = Variant(!VarEquals(v, Variant(int32_t{0})));
      },
      u"function Assigned(X): boolean");
  auto iif = [](THtScriptParser&, TSlot* args, int count, Variant& result) {
    // Only the chosen value is read through Arg, so the get hook of the variable not chosen does
    // not run.
    result = Arg(args, count, 0).AsBoolean() ? Arg(args, count, 1) : Arg(args, count, 2);
  };
  RegisterMagic(u"Iif", 3, iif, u"function Iif(Condition: boolean; ValueYes, ValueNo): variant");
  RegisterMagic(u"IfThen", 3, iif,
                u"function IfThen(Condition: boolean; ValueYes, ValueNo): variant");
  RegisterMagic(
      u"ExceptionMessage", 0,
      [](THtScriptParser& p, TSlot*, int, Variant& result) {
        auto* e = dynamic_cast<Exception*>(p.ExceptionObject);
        result = Variant(e ? e->Message : std::u16string());
      },
      u"function ExceptionMessage: string");
  RegisterMagic(
      u"Eval", 1,
      [](THtScriptParser& p, TSlot* args, int count, Variant& result) {
        // The expression is evaluated by the calling script's parser and may name its variables,
        // which is why MarkRoutinesThatSeeOnlyArguments leaves this routine out.
        result = p.Evaluate(Arg(args, count, 0).ToText());
      },
      u"function Eval(Expression: string): variant");
  RegisterMagic(
      u"IntToStr", 1,
      [](THtScriptParser&, TSlot* args, int count, Variant& result) {
        result = Variant(IntToText(Arg(args, count, 0).AsInt64()));
      },
      u"function IntToStr(n: int64): string");
  RegisterMagic(
      u"StrToInt", 1,
      [](THtScriptParser&, TSlot* args, int count, Variant& result) {
        result = Variant(StrToInt(Arg(args, count, 0).ToText()));
      },
      u"function StrToInt(s: string): integer");
  RegisterMagic(
      u"FloatToStr", 1,
      [](THtScriptParser&, TSlot* args, int count, Variant& result) {
        result = Variant(FloatToText(Arg(args, count, 0).AsDouble()));
      },
      u"function FloatToStr(Value: extended): string");
  RegisterMagic(
      u"VarType", 1,
      [](THtScriptParser&, TSlot* args, int count, Variant& result) {
        result = Variant(static_cast<int32_t>(Arg(args, count, 0).Type()));
      },
      u"function VarType(V: Variant): integer");
  RegisterMagic(
      u"Copy", 3,
      [](THtScriptParser&, TSlot* args, int count, Variant& result) {
        // A text is read where it is; only the part becomes a new text.
        const Variant& text = Arg(args, count, 0);
        // Declared outside the condition because the view below may point into it and needs it
        // alive until the part is copied.
        std::u16string converted;
        if (!text.IsString())
          converted = text.ToText();
        const std::u16string_view s = text.IsString() ? std::u16string_view(text.RawString())
                                                      : std::u16string_view(converted);
        // Positions count from 1, and a start below 1 is moved to 1 without shortening the count:
        // Copy("hello", -1, 2) gives "he". Without a count the rest of the text is taken.
        int64_t start = std::max<int64_t>(1, Arg(args, count, 1).AsInt64());
        int64_t length = count > 2 ? Arg(args, count, 2).AsInt64() : INT32_MAX;
        if (start > static_cast<int64_t>(s.size()) || length <= 0)
          result = Variant(std::u16string());
        else
          result =
              Variant(std::u16string(s.substr(start - 1, std::min<int64_t>(length, s.size()))));
      },
      u"function Copy(S: string; Index, Count: integer): string");
  RegisterMagic(
      u"Trunc", 1,
      [](THtScriptParser&, TSlot* args, int count, Variant& result) {
        double d = std::trunc(Arg(args, count, 0).AsDouble());
        // The range is tested after truncation, so 2147483647.9 still passes as 2147483647. The
        // test must precede the cast, which is undefined in C++ for a number that does not fit.
        if (!FitsInteger32(d))
          throw EVariantError("Range check error");
        result = Variant(static_cast<int32_t>(d));
      },
      u"function Trunc(X: double): integer");
  RegisterMagic(
      u"Round", 1,
      [](THtScriptParser&, TSlot* args, int count, Variant& result) {
        result = Variant(ConvertToDeclared(Arg(args, count, 0), varInteger));
      },
      u"function Round(X: double): integer");
  RegisterAsyncFunctions(*this);
  RegisterLibraryFunctions(*this);
  RegisterLibraryMagic(*this);
  RegisterLibraryClasses(*this);
  RegisterLibraryFiles(*this);
  RegisterDocumentClasses(*this);
  RegisterLibraryZip(*this);
  RegisterLibraryVisualizers();
  // These two passes come last because they cover only the classes and routines registered by
  // then.
  AdoptRootlessClasses(*this);
  MarkRoutinesThatSeeOnlyArguments(*this);
}

} // namespace qev::client
