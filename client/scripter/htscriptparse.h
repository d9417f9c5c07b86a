// The client's script engine: one THtScriptParser per script text, holding its routines,
// variables, constants, units and statement tree, and the one global engine (THtScriptGlobal)
// into which every client module registers its classes, functions and constants at start-up.
#pragma once

#include "client/scripter/htscriptparse.errors.h"
#include "client/scripter/htscriptparse.tokenizer.h"
#include "client/scripter/htscriptparse.units.h"
#include "client/scripter/htscriptparse.values.h"
#include "client/scripter/htscriptparse.variables.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace qev::client {

struct THtClassProperty;
struct THtHostState;
struct THtPendingMembers;
struct THtWaitingRoutines;
class THtScriptEnumerator;
class TScriptStatement;
class TScriptExpression;
class THtScriptParser;
class TScriptClass;
class TRoutineCode;
struct TCodeInstr;
struct THtDebugState;
struct TCompiledCodes;

// Where the caller of a call between compiled routines goes on.
struct TCodeReturn {
  TRoutineCode* Routine;
  const TCodeInstr* Call;
  Variant* Frame;
};

enum TScriptExitResult { erNormal, erExit, erBreak, erContinue, erRaise };

// The main program's globals kept in its frame while its code runs: the values are in the
// frame's slots, and go back to their variables (swapped, so nothing is copied) whenever code
// other than the main program's own instructions may look at them (a statement or expression
// handed over, a host member, a routine that reads globals) and when the run ends, however it
// ends. Nested hand-overs count: the values come back when the outermost one ends. A read or
// write hook set meanwhile leaves them in their variables for the rest of the run, which goes on
// in the code that reads them there.
struct TGlobalsInFrame {
  TRoutineCode* Code = nullptr; // nil: no main program keeps globals in its frame
  Variant* Frame = nullptr;
  int Out = 0;            // hand-overs running
  bool Abandoned = false; // a hook was set: the values stay in their variables
  // To their variables (for one more hand-over), and into the frame again (one hand-over less).
  void GiveBack() {
    if (Code) [[unlikely]]
      GiveBackNow();
  }
  void TakeAgain() {
    if (Code) [[unlikely]]
      TakeAgainNow();
  }
  void GiveBackNow();
  void TakeAgainNow();
  void Swap();
};

// A routine that takes the raw argument slots: arguments are args[0 .. count-1].
using TMagicFunc =
    std::function<void(THtScriptParser& sender, TSlot* args, int count, Variant& result)>;
// A member of a host class served by its class: instance (nil for class members), member name,
// arguments; returns false when the class does not know the member.
using TGenericHandler =
    std::function<bool(THtScriptParser& sender, TObject* instance, const std::u16string& member,
                       TSlot* args, int count, Variant& result)>;

constexpr int MaxParams = 30;
// Deepest nesting of script routine calls. A call between compiled routines takes no native
// stack, only a frame on the engine's own stacks; any other call (a routine run as a statement
// tree, a host routine, a call from inside a statement handed over) takes 1 to 2 KB of the
// thread's stack, and stops first where the stack nears its end (see TCallFrame). Deeper
// recursion is a script error, not a crash.
constexpr int MaxCallDepth = 100000;
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QEV_SANITIZED_FRAMES 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QEV_SANITIZED_FRAMES 1
#endif
#endif
// The stack kept free below the deepest call: room for a host routine that call runs, and for
// the error that ends the calls. Sanitizer builds have frames many times larger.
#ifdef QEV_SANITIZED_FRAMES
constexpr size_t StackReserveBytes = 1024 * 1024;
#else
constexpr size_t StackReserveBytes = 256 * 1024;
#endif
// The native stack the calls on one thread may take when the system does not say where the
// thread's stack ends (room for a host whose threads have 1 MB stacks).
#ifdef QEV_SANITIZED_FRAMES
constexpr size_t MaxCallStackBytes = 16 * 384 * 1024;
#else
constexpr size_t MaxCallStackBytes = 384 * 1024;
#endif
// Deepest nesting of statements and inline expressions a text may have.
constexpr int MaxParseNesting = 200;
// Longest chain of units, each named in the uses clause of the one before, that parse one inside
// the other.
constexpr size_t MaxUnitNesting = 64;

struct TFuncParam {
  TVarType ParamType = varEmpty;
  TScriptClass* ParamClass = nullptr;
  std::u16string Name;
  bool VarFlag = false;
  Variant DefaultValue;
};

class TScriptFunc : public TObject {
public:
  explicit TScriptFunc(bool isExternal);
  ~TScriptFunc() override;
  std::u16string ClassName() const override { return u"TScriptFunc"; }

  // The only way a routine runs; args[0 .. count-1] are the arguments.
  void Run(THtScriptParser& sender, TObject* instance, TSlot* args, int count, Variant& result);
  void Compile();
  void SetName(std::u16string name);
  // The compiled body (nil: the statements run themselves), built on the first call.
  TRoutineCode* Code(THtScriptParser& p);
  // The value each variable after the parameters starts a call with.
  const std::vector<Variant>& InitialValues();
  // A parameter's value from its argument, as a call passes it.
  static void ConvertArgument(const TFuncParam& param, Variant& value);

  bool IsExternal;
  TMagicFunc MagicFunc;
  std::u16string FunName; // lower-cased
  std::u16string Name;
  std::u16string DllName;
  std::unique_ptr<TScriptStatement> Body;
  int RecursionDepth = 0;
  TExVariables LocalVars;
  std::vector<Variant> LocalVarsValues; // initial values of the declared locals (by local index)
  TScriptClass* ClassPtr = nullptr;
  THtScriptParser* Owner = nullptr;
  std::u16string Declaration;
  std::u16string Description;
  THtScriptUnit* ScriptUnit = nullptr;
  int DeclarationLine = 0;
  int ImplementationLine = 0;
  bool IsPublic = false;
  bool IsConstructor = false;
  // A constructor that sets up an instance the engine made of the class named at the call, so
  // that the classes registered below the one it belongs to inherit it.
  bool InitialisesInstance = false;
  bool IsDestructor = false;
  bool IsMethod = false;
  // A routine of the library that reaches the calling script's variables only through its
  // arguments: compiled code calls it without handing its frame over.
  bool SeesOnlyArguments = false;
  int ParamCount = 0; // -1: any number (magic functions)
  int MinParamCount = 0;
  TVarType ResultType = varEmpty;
  TScriptClass* ResultClass = nullptr;
  std::vector<TFuncParam> Params;

private:
  void RunScript(THtScriptParser& sender, TSlot* args, int count, Variant& result);
  // One run of the routine: sets the values of the running one aside (recursion) and gives them
  // back when it ends, also by an exception.
  struct TActivation {
    TActivation(TScriptFunc& f, THtScriptParser& p);
    ~TActivation();
    TActivation(const TActivation&) = delete;
    TActivation& operator=(const TActivation&) = delete;
    TScriptFunc& F;
    THtScriptParser& P;
    TScriptFunc* Outer;
    size_t SavedBase;
  };
  std::vector<Variant> fSaved;         // locals of outer activations while the routine recurses
  std::vector<Variant> fInitial;       // start values of the locals after the parameters
  std::unique_ptr<TRoutineCode> fCode; // the compiled body (nil: the statements run themselves)
  bool fCodeBuilt = false;
};

// A class that scripts can name: its registered methods and the handler of other members.
class TScriptClass : public TObject {
public:
  explicit TScriptClass(std::u16string name);
  ~TScriptClass() override;
  std::u16string ClassName() const override { return u"TScriptClass"; }
  TScriptFunc* FindMethod(std::u16string_view lowerName) const;
  TScriptFunc* AddMethod(std::u16string name, int paramCount, TMagicFunc body);

  std::u16string Name;
  TGenericHandler GenericHandler;
  TNameTable<std::unique_ptr<TScriptFunc>> Methods;

  // Host registration (htscriptparse.registry.h): the class's place in the host hierarchy, its
  // properties, every overload of each method name in registration order (Methods keeps the
  // first), the handler that serves members used through the class name, and the enumerator
  // factory behind "for .. in".
  TScriptClass* Parent = nullptr;
  std::u16string Declaration;
  TGenericHandler InheritedGenericHandler;
  std::function<std::unique_ptr<THtScriptEnumerator>(TObject&)> EnumeratorClass;
  TNameTable<std::shared_ptr<THtClassProperty>> Properties;
  TNameTable<std::vector<TScriptFunc*>> Overloads;
  std::vector<std::unique_ptr<TScriptFunc>> MoreOverloads;
  bool IsOrdinalHelper = false;
  // An instance with nothing set, for the inherited constructors; empty when the host class
  // cannot be made that way.
  std::function<std::unique_ptr<TObject>()> MakeInstance;
  // Host members registered but not read yet: a look-up by name reads those of that name, one
  // that needs them all (EnsureHostMembers) the rest, each in the order registered, so that a
  // host registering hundreds of classes pays only for the members scripts use.
  std::unique_ptr<THtPendingMembers> PendingMembers;
  std::atomic<bool> MembersPending{false};
  // When the class came to be, against the registrations waiting: a declaration read late still
  // names only the classes that existed when it was registered.
  const uint64_t RegisteredAt;
};

// A routine of the library waiting under this name on the engine, read now (see
// THtWaitingRoutines); nil when none waits.
TScriptFunc* ReadWaitingRoutine(const THtScriptParser& engine, std::u16string_view lowerName);

// Reads the host members a class has waiting (see TScriptClass::PendingMembers).
void ResolveHostMembers(const TScriptClass& cls);
// Every look at all of a class's members, methods, overloads and properties comes through here.
inline void EnsureHostMembers(const TScriptClass& cls) {
  if (cls.MembersPending.load(std::memory_order_acquire)) [[unlikely]]
    ResolveHostMembers(cls);
}
// Reads the class's members waiting under a lower-case name ("[": its default properties), in
// the order registered; what cannot be read is kept in `error` (the first thing only). Runs
// under the lock of HostMembersLocked.
void ReadHostMembersNamed(const TScriptClass& cls, std::u16string_view lowerName,
                          std::u16string& error);
// Reads, in the classes of these names (those the engine does not know are passed over) and their
// ancestors, the members waiting under these lower-case names, as the first look-up of each name
// would; a thread that prepares the first run of a known script reads those it uses ahead of it.
// What cannot be read is reported to the first look-up of the name.
void ReadHostMembersAhead(THtScriptParser& engine, const std::vector<std::u16string>& classNames,
                          const std::vector<std::u16string>& lowerNames);
// Runs `look` under the lock that reading members takes (a registration of the global engine),
// then raises what it left in `error`.
void HostMembersLocked(const TScriptClass& cls, const std::function<void(std::u16string&)>& look);
// A look-up by one name in a class and then its ancestors, up to the first where `inClass`
// finds something. While members wait in that line of classes, those of the name are read
// before each class is looked at, and the whole walk runs under one lock: reading changes the
// tables another thread may be looking in. Once nothing waits, it takes no lock.
template <typename F>
auto FindInHostClasses(const TScriptClass& cls, std::u16string_view lowerName, F inClass) {
  using TFound = decltype(inClass(cls));
  auto walk = [&](std::u16string* error) -> TFound {
    for (const TScriptClass* c = &cls; c; c = c->Parent) {
      if (error)
        ReadHostMembersNamed(*c, lowerName, *error);
      if (TFound found = inClass(*c))
        return found;
    }
    return TFound{};
  };
  for (const TScriptClass* c = &cls; c; c = c->Parent)
    if (c->MembersPending.load(std::memory_order_acquire)) [[unlikely]] {
      TFound found{};
      HostMembersLocked(cls, [&](std::u16string& error) { found = walk(&error); });
      return found;
    }
  return walk(nullptr);
}

enum THtScriptDebuggerMode {
  sdmNone,
  sdmPaused,
  sdmStepOver,
  sdmTraceInto,
  sdmGotoLine,
  sdmGotoFirstLine,
  sdmUntilReturn,
  sdmDisabled
};

// Supplies the text of a unit named in a uses clause.
using THtGetUnitEvent =
    std::function<bool(THtScriptParser& sender, const std::u16string& name, std::u16string& text)>;

class THtScriptGlobal;

class THtScriptParser : public TObject {
public:
  explicit THtScriptParser(std::u16string script);
  // A text others keep too (an interface's source): the engine reads it without a copy.
  explicit THtScriptParser(std::shared_ptr<const std::u16string> script);
  ~THtScriptParser() override;
  std::u16string ClassName() const override { return u"THtScriptParser"; }

  void Parse();
  void Compile();
  void Run();
  Variant RunFunction(TScriptFunc& func, const std::vector<Variant>& params);
  Variant RunFunction(const std::u16string& funcName, const std::vector<Variant>& params);
  Variant RunFunctionIfExists(const std::u16string& funcName, const std::vector<Variant>& params);
  Variant RunVarFunction(TScriptFunc& func, std::vector<Variant>& params);
  Variant RunVarFunction(const std::u16string& funcName, std::vector<Variant>& params);
  TScriptFunc* FindFunction(std::u16string_view funcName) const;
  Variant GetVar(std::u16string_view varName);
  void SetVar(std::u16string_view varName, const Variant& value);
  TObject* GetObj(std::u16string_view name);
  void SetObj(std::u16string_view name, const TObject* value);
  void SetConst(std::u16string_view name, const Variant& value);
  Variant Evaluate(const std::u16string& expression);
  TScriptFunc* CreateAnonymousFunction(const std::u16string& text, bool autoFree,
                                       const std::u16string& resultType);
  TObject* CreateObject(std::unique_ptr<TObject> object);
  // Takes an object out of the engine's auto-free list; empty when the engine does not own it.
  std::unique_ptr<TObject> TakeObject(TObject* object);
  int CurrentLine() const;
  int CurrentPos() const;
  THtScriptUnit* CurrentUnit() const;
  THtScriptUnit* UnitbyName(std::u16string_view name) const;
  int UnitCount() const { return static_cast<int>(fUnits.size()); }
  void Halt() { HaltFlag = true; }
  bool Paused() const { return DebuggerMode.load(std::memory_order_acquire) == sdmPaused; }
  // Frees the engine unless a debugger holds it paused: then "Script is paused and cannot be
  // destroyed" is raised and the engine stays. Owners that a debugger may reach free it this way.
  static void Destroy(std::unique_ptr<THtScriptParser>& engine);

  // Debugging operations (htscriptparse.debugger.cpp), for a development environment; nothing in
  // the client calls them. Breakpoints act on the unit of that name, created when missing; a line
  // holding no code takes none. Stepping remembers where the script stands now (line, position,
  // unit, call depth); the script pauses at the next expression that the mode names, or at a
  // breakpoint whose pass count is reached and whose condition holds. A pause waits for the
  // debugger (its ProcessMessages on the UI thread, rounds of 10 ms elsewhere) until the mode
  // changes; without a debugger nothing pauses.
  THtBreakpoint* AddBreakPoint(const std::u16string& unitName, int line, int passCount = 0,
                               const std::u16string& condition = {});
  void RemoveBreakpoint(const std::u16string& unitName, int line);
  void ToggleBreakpoint(const std::u16string& unitName, int line);
  bool HasCodeAt(const std::u16string& unitName, int line);
  void StepOver();
  void TraceInto();
  void RunUntilReturn();
  void RuntoCursor(const std::u16string& unitName, int line);
  void RuntoFirstLine();
  void Continue();
  // Changes the mode, telling the debugger of a pause entered or left.
  void SetDebuggerMode(THtScriptDebuggerMode mode);
  // A local of the running routines, innermost first, else a global; nil when there is none.
  TExVariable* GetDebugVariable(std::u16string_view name);
  // The running routines, outermost first, each at the line it stands at.
  std::vector<THtDebugCall> GetDebugStack() const;
  // The debugger's check before an expression is evaluated (while StepChecks holds); `code` and
  // `frame` are where compiled code stands (nil for a statement tree).
  void StepCheck(TScriptExpression& expression, TRoutineCode* code, Variant* frame);
  // Where compiled code runs at each call depth (the number of calls running), noted before each
  // of its instructions while StepChecks holds: a pause shows the variables kept in those frames.
  void NoteCodePlace(size_t depth, TRoutineCode* code, Variant* frame);
  // Compiled code of this engine lists itself here while it lives, so that the debugger can switch
  // all of it to running through its checks and back; shared, as code may outlive the engine's
  // other parts while they are freed.
  std::shared_ptr<TCompiledCodes> CompiledCodes;
  static bool IsObject(const Variant& value) { return value.Type() == varObject; }

  // Look-ups shared by the parsers and the evaluator.
  TExVariable* FindVariable(std::u16string_view name, bool createIfMissing, bool forceCreate);
  TScriptFunc* FindProcedure(std::u16string_view name) const;
  TScriptClass* FindClass(std::u16string_view name) const;
  TScriptClass* ClassOfObject(const TObject& object) const;
  const Variant* FindConst(std::u16string_view lowerName) const;
  void RegisterConst(std::u16string_view name, const Variant& value);
  TScriptFunc* RegisterMagic(std::u16string name, int paramCount, TMagicFunc body,
                             std::u16string declaration = {});
  TScriptClass* RegisterClass(std::u16string name);
  bool UnregisterFunc(std::u16string_view name);
  void SetProgramName(std::u16string name);

  // Run-time errors of the engine: the message gets " at line ", the line and the call stack.
  [[noreturn]] void RuntimeError(const std::u16string& message);
  void RecordExceptionContext();
  // The recorded context of a failure, set aside while a try statement's except or finally part
  // runs: a failure there records its own line, and a re-raise gets the first one back.
  struct TExceptionContext {
    int Line = 0;
    std::u16string LineText, Stack;
  };
  TExceptionContext TakeExceptionContext();
  void RestoreExceptionContext(TExceptionContext context);
  // Completes an error that leaves a routine with the engine's position and call stack.
  void CompleteError(ScriptException& error);
  std::u16string CallStackText() const;

  // Declaration parsing (the declarations file).
  void LoadScriptUnit(const std::u16string& unitName);
  void ParseConstSection();
  void ParseVarSection();
  TScriptFunc* ParseFunction(bool registerIt, bool anonymous, TScriptFunc* existing = nullptr);
  bool ParseConstValue(const TScriptToken& token, Variant& value);
  std::unique_ptr<TScriptExpression> ParseExpression();
  std::unique_ptr<TScriptStatement> ParseStatement(TScriptStatement* parent);
  bool ExpectToken(TTokenSet kinds, const std::u16string& message, bool mustExist);
  void CheckToken(TTokenSet kinds, const std::u16string& message);
  void ReadTypeName(TVarType& type, TScriptClass*& cls, const std::u16string& message);

  THtScriptDebugger* InstanceDebugger = nullptr;
  // The attached debugger, else the library's (SetLibraryDebugger).
  THtScriptDebugger* Debugger() const;
  std::unique_ptr<TScriptTokenizer> Tokenizer;
  TNameTable<std::unique_ptr<TScriptFunc>> Procedures;
  // The library's routines not read yet (the global engine only; see htscriptparse.registry.h).
  // FindFunction looks there after Procedures; ForEachRoutine walks both.
  std::unique_ptr<THtWaitingRoutines> WaitingRoutines;
  TNameTable<std::unique_ptr<TScriptClass>> Classes;
  TNameTable<Variant> Consts;
  THtGetSetVarEvent OnGetVar;
  THtGetSetVarEvent OnSetVar;
  THtScriptGlobal* ScriptGlobal = nullptr;
  std::u16string Name;
  THtGetUnitEvent OnGetUnit;
  std::vector<TScriptFunc*> LocalProcedures;
  TScriptFunc* LocalFunc = nullptr;
  TScriptFunc* MainLocalFunc = nullptr;
  std::vector<std::unique_ptr<TObject>> ScriptObjects;
  std::vector<std::unique_ptr<TScriptFunc>> AnonymousFunctions;
  // Set by Halt, possibly from another thread; sequences and loops stop after the current step.
  std::atomic<bool> HaltFlag{false};
  // The debugger's checks are live (a breakpoint is set or a stepping mode runs): expressions of
  // statement trees take no shortcut past them, and compiled code runs each instruction through
  // them.
  bool StepChecks = false;
  std::unique_ptr<THtConsole> Console;
  std::u16string ProgramName;
  std::unique_ptr<TScriptStatement> Tree;
  // The program's text, one copy for the engine, its tokenizer and its unit.
  const std::u16string& Script() const { return *fScript; }
  TExVariables Vars;
  int ExceptionLine = 0;
  std::u16string ExceptionLineText;
  // The call stack: each running routine with the line it was called from. A call between
  // compiled routines that runs without a native call also keeps where the caller goes on.
  struct TCallEntry {
    TScriptFunc* Func = nullptr;
    int Line = 0;
    TCodeReturn Return{};
  };
  // The calls running, innermost last. Entries are written in place (a copy of a freshly written
  // entry waits for the writes to land), and a push stays inline in the instruction loop, where
  // every call of a compiled routine makes one.
  class TCallStack {
  public:
    [[gnu::always_inline]] TCallEntry& Push(TScriptFunc* func, int line) {
      if (fSize == fCapacity) [[unlikely]]
        Grow();
      TCallEntry& entry = fItems[fSize++];
      entry.Func = func;
      entry.Line = line;
      return entry;
    }
    // Whether one more call stays within the call depth's limit and finds its entry's place
    // without growing the stack (the entries are the calls running, as many as the call depth):
    // one test on a call's fast way, which then pushes with PushInRoom.
    bool HasRoom() const { return fSize < fRoom; }
    [[gnu::always_inline]] TCallEntry& PushInRoom(TScriptFunc* func, int line) {
      TCallEntry& entry = fItems[fSize++];
      entry.Func = func;
      entry.Line = line;
      return entry;
    }
    void emplace_back(TScriptFunc* func, int line) { Push(func, line).Return = {}; }
    void pop_back() { --fSize; }
    TCallEntry& back() { return fItems[fSize - 1]; }
    size_t size() const { return fSize; }
    bool empty() const { return fSize == 0; }
    const TCallEntry* begin() const { return fItems.data(); }
    const TCallEntry* end() const { return fItems.data() + fSize; }

  private:
    [[gnu::noinline]] void Grow() {
      fItems.resize(fItems.empty() ? 64 : fItems.size() * 2);
      fCapacity = fItems.size();
      fRoom = std::min(fCapacity, static_cast<size_t>(MaxCallDepth));
    }
    std::vector<TCallEntry> fItems;
    size_t fSize = 0;
    size_t fCapacity = 0; // fItems.size(), which a push would otherwise work out by a division
    size_t fRoom = 0;     // the lesser of fCapacity and MaxCallDepth
  };
  TCallStack DebugStack;
  TObject* ExceptionObject = nullptr;
  std::u16string ExceptionStack;
  // Read by a paused thread while the debugger changes it from another.
  std::atomic<THtScriptDebuggerMode> DebuggerMode{sdmNone};
  TScriptExpression* CurrentExpression = nullptr;
  THtScriptUnit* MainUnit = nullptr;
  bool TolerantMode = false;
  TRunStack RunStack;
  // False: routines and the main program's loops run as statement trees, never compiled (tests
  // compare the two ways).
  bool CompileRoutines = true;
  // A loop of the main program reached by its tree: runs the loop compiled, as routines are, and
  // gives the loop's end; nothing when the loop is not the main program's or runs as its tree.
  std::optional<TScriptExitResult> RunMainLoop(TScriptStatement& loop) {
    if (!fMainTreeRunning)
      return std::nullopt;
    return RunMainLoopCompiled(loop);
  }
  // The frames of compiled routines called from compiled routines.
  TStackRuns<Variant> FrameStack;
  // Texts that chains of "+" in compiled code grow in place, with the length each had: a chain
  // stopped midway takes its growth back.
  struct TGrowingText {
    Variant* Text;
    size_t Length;
  };
  std::vector<TGrowingText> GrowingTexts;
  // The globals of the main program's run that keeps them in its frame.
  TGlobalsInFrame GlobalsInFrame;
  int CallDepth = 0;
  int ParseDepth = 0;
  int LastLine = -1;
  int LastPos = -1;
  // Host classes registered on this engine by their C++ type, and the engine's host-side state
  // (member look-up caches of call sites, pending timers); see htscriptparse.registry.h.
  std::unordered_map<std::type_index, TScriptClass*> HostClasses;
  std::shared_ptr<THtHostState> HostState;
  // Reads the declaration texts of this engine's host registrations; made on the first one and
  // kept, since an engine of its own per declaration was most of what starting the library cost.
  std::unique_ptr<THtScriptParser> HostDeclarationReader;
  // The lists an expression is read into, kept for the next one (a set for each expression read
  // inside another): an expression's items then move once into a list of their own size, where
  // each list grew step by step before.
  struct TExpressionScratch;
  std::vector<std::unique_ptr<TExpressionScratch>> ExpressionScratch;
  size_t ExpressionDepth = 0;

protected:
  // The global engine's constructor: no global engine exists yet to copy from.
  struct GlobalTag {};
  THtScriptParser(std::u16string script, GlobalTag);

private:
  std::shared_ptr<const std::u16string> fScript;
  void Init();
  // The debugger's bookkeeping (htscriptparse.debugger.cpp), made with the engine.
  std::unique_ptr<THtDebugState> fDebug;
  // Whether the checks run under `mode` and the breakpoints set; the code switched to match.
  void UpdateStepChecks(THtScriptDebuggerMode mode);
  void Pause(TRoutineCode* code, Variant* frame);
  bool ConditionHolds(const THtBreakpoint& breakpoint, TRoutineCode* code, Variant* frame);
  THtScriptUnit& DebugUnit(const std::u16string& unitName);
  void ParseProgram();
  std::optional<TScriptExitResult> RunMainLoopCompiled(TScriptStatement& loop);
  // The compiled form of each loop of the main program that has run (nil: the loop runs as
  // its tree), built when it first runs.
  std::unordered_map<const TScriptStatement*, std::unique_ptr<TRoutineCode>> fLoopCode;
  // The main program's statements are running as its tree (not inside a loop's compiled form).
  bool fMainTreeRunning = false;
  std::map<std::u16string, std::unique_ptr<THtScriptUnit>> fUnits;
  std::vector<std::u16string> fUnitsUnderParse;
};

// The kinds of names an engine looks up in the global engine when it has no such name itself.
enum class TGlobalName : uint8_t { Const, Routine, Class };

// The global engine. What every engine needs from its creation on is registered with it at once;
// the rest of the built-in library (hundreds of routines and classes, each declaration read) is
// registered the first time anything may need it: a host reaching the global through
// GetScriptGlobal, an engine looking up one of the library's names, or an object of a class the
// global does not know yet. A script that names nothing of the library runs without it.
class THtScriptGlobal : public THtScriptParser {
public:
  THtScriptGlobal();
  std::u16string ClassName() const override { return u"THtScriptGlobal"; }
  // The root class, the exceptions, the console and the class of engines themselves (each engine
  // names itself `scripter`).
  void RegisterCore();
  // The rest of the library, once; on the thread registering it, look-ups see what is there so
  // far, and other threads wait for the whole.
  void EnsureLibrary();
  bool LibraryRegistered() const { return fLibraryReady.load(std::memory_order_acquire); }
  // A host's registrations that wait with the library for the global's first use, so that a
  // host loading many units pays for none of them before a script or the host needs one: they
  // run right after the library, in the order given, on the thread that first needs them. Once
  // the library is registered, a registration runs at once. A registration reports its own
  // errors; one that throws anyway does not keep the others from running.
  void RegisterOnFirstUse(std::function<void(THtScriptGlobal&)> registration);
  // Runs `work` as a registration does: under the library's lock (unless this thread is
  // registering already), with look-ups seeing what is there so far.
  void RunAsRegistration(const std::function<void()>& work);
  // The same for as long as it lives, for work too small to pay for a std::function of its own.
  class TRegistrationScope {
  public:
    explicit TRegistrationScope(THtScriptGlobal& global);
    ~TRegistrationScope();
    TRegistrationScope(const TRegistrationScope&) = delete;
    TRegistrationScope& operator=(const TRegistrationScope&) = delete;

  private:
    std::unique_lock<std::mutex> fLock;
    const THtScriptGlobal* fOuter;
  };
  // Runs `use` on the global as an engine looking up `lowerName` must see it: with the library
  // when the name is one of the library's own, or may be one of the host's waiting registrations
  // (their names are not known before they run). Until the library is registered, `use` runs
  // under its lock, so that it never reads the tables while another thread fills them.
  template <typename F>
  decltype(auto) Holding(TGlobalName kind, std::u16string_view lowerName, F&& use) {
    if (!LibraryRegistered()) {
      if (fFirstUseWaiting.load(std::memory_order_acquire) || IsLibraryName(kind, lowerName))
        EnsureLibrary();
      else if (!RegisteringHere()) {
        std::lock_guard lock(fLibraryLock);
        return use(*this);
      }
    }
    return use(*this);
  }
  // Whether the library (beyond the core) registers a constant, routine or class of this name.
  static bool IsLibraryName(TGlobalName kind, std::u16string_view lowerName);
  // Every name of each kind the library registers, sorted.
  static std::span<const std::u16string_view> LibraryNames(TGlobalName kind);
  bool GUIRegistered = false;
  bool RegisteringHere() const; // this thread is registering this global

private:
  void RegisterLibrary();
  std::atomic<bool> fLibraryReady{false};
  std::atomic<bool> fFirstUseWaiting{false};
  std::mutex fLibraryLock;
  std::vector<std::function<void(THtScriptGlobal&)>> fOnFirstUse; // under fLibraryLock
};

// The native stack is watched per thread, not per engine: a script may run another engine inside
// one of its calls (THtScriptParser.Run), which runs a third, and all of them share this stack.
namespace callstack {
inline thread_local uintptr_t tLimit = 0; // no call starts below this address (0: not known yet)
inline thread_local int tRunning = 0;
// The lowest address a call may start at on this thread: the end of the thread's stack and the
// reserve above it, as the system reports them; without a report, MaxCallStackBytes below the
// outermost call at `outermost`.
uintptr_t LowestCallAddress(uintptr_t outermost);
// A thread as another thread can ask the system about its stack.
struct TStackOwner {
  uintptr_t Thread = 0; // the system's identity of the thread (0: none)
};
TStackOwner CurrentStackOwner();
// Asks the system, on the calling thread, where the owner's stack ends, so that the owner's first
// call finds the answer ready: on Linux the main thread's stack is described only by reading the
// process's memory map, which its first script call would otherwise pay for.
void PrepareLowestCallAddress(TStackOwner owner);
} // namespace callstack

// One running routine, script or host, called from the given line: keeps the engine's call
// stacks and call depth right when the call ends, also by an exception, and stops a call that
// would nest too deeply before it can exhaust the host's stack.
class TCallFrame {
public:
  TCallFrame(THtScriptParser& p, TScriptFunc* f, int line) : P(p) {
    const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    if (callstack::tLimit == 0)
      callstack::tLimit = callstack::LowestCallAddress(here);
    if (p.CallDepth >= MaxCallDepth || here < callstack::tLimit)
      p.RuntimeError(u"Stack overflow: routine calls nested too deeply");
    ++p.CallDepth;
    ++callstack::tRunning;
    p.DebugStack.emplace_back(f, line);
  }
  ~TCallFrame() {
    --callstack::tRunning;
    --P.CallDepth;
    P.DebugStack.pop_back();
  }
  TCallFrame(const TCallFrame&) = delete;
  TCallFrame& operator=(const TCallFrame&) = delete;

private:
  THtScriptParser& P;
};

// The debugger of every engine that has none of its own (nil: none).
void SetLibraryDebugger(THtScriptDebugger* debugger);

// The global engine, created on first use, with the whole built-in library.
THtScriptGlobal& GetScriptGlobal();
// The same engine as an engine's fall-back for names: the library may not be registered yet.
THtScriptGlobal& GetScriptGlobalForEngines();
// THtScriptGlobal::RegisterOnFirstUse on the global engine, which it does not make: until it is
// made, the registration waits for it.
void RegisterWithGlobalOnFirstUse(std::function<void(THtScriptGlobal&)> registration);

Variant ObjectToVar(const TObject* object);
TObject* VarToObject(const Variant& value);
TObject* VarToObjectChecked(const Variant& value);
bool VarIsObject(const Variant& value);

} // namespace qev::client
