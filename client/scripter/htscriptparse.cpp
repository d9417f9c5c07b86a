// The engine object that hosts create per script: creation, running, calls from the host,
// variables, evaluation of texts and the run-time errors of the engine.
#include "client/scripter/htscriptparse.h"

#include "client/scripter/htscriptparse.debugger.h"
#include "client/scripter/htscriptparse.expressions.h"
#include "client/scripter/htscriptparse.hostcalls.h"
#include "client/scripter/htscriptparse.routinecode.h"
#include "client/scripter/htscriptparse.statements.h"
#include "common/scoped_flag.h"

#include <algorithm>

namespace qev::client {

namespace {

constexpr std::u16string_view CallStackLineBreak = u"\r\n";

// Pops the engine's call stacks when a host call ends, also by an exception.
struct ArgumentFrame {
  THtScriptParser& Parser;
  TSlot* Base;
  // At least one slot is reserved, so Base[0] exists even for a call without arguments: Evaluate
  // asks for 0 and still passes a valid Base to Run.
  ArgumentFrame(THtScriptParser& parser, int count)
      : Parser(parser), Base(parser.RunStack.Reserve(std::max(count, 1))) {}
  // The slots go back to the run stack on every way out of the scope. The variable pointer in the
  // first one is dropped before that, while the slot still belongs to this frame.
  ~ArgumentFrame() {
    Base[0].Var = nullptr;
    Parser.RunStack.Release(Base);
  }
};

} // namespace

THtScriptParser::THtScriptParser(std::u16string script)
    : THtScriptParser(std::make_shared<const std::u16string>(std::move(script))) {}

// ScriptGlobal must be set before Init, which copies the global engine's variables and decides by
// this pointer whether to do so.
THtScriptParser::THtScriptParser(std::shared_ptr<const std::u16string> script)
    : Vars(this), fScript(std::move(script)) {
  ScriptGlobal = &GetScriptGlobalForEngines();
  Init();
}

// Used for the global engine itself. It must not call GetScriptGlobalForEngines: it runs inside
// the initialiser of that function's static, and entering the initialiser again from there is
// undefined behaviour.
THtScriptParser::THtScriptParser(std::u16string script, GlobalTag)
    : Vars(this), fScript(std::make_shared<const std::u16string>(std::move(script))) {
  Init();
}

void THtScriptParser::Init() {
  CompiledCodes = std::make_shared<TCompiledCodes>();
  fDebug = std::make_unique<THtDebugState>();
  Tokenizer = std::make_unique<TScriptTokenizer>(fScript, this);
  // The handler looks at TolerantMode and Tokenizer when an error occurs, not when it is
  // installed. The mode can therefore change later, and while CreateAnonymousFunction has its own
  // tokenizer swapped in, the positions come from that one.
  Tokenizer->OnError = [this](const std::u16string& message) {
    if (!TolerantMode)
      return false;
    const auto& t = Tokenizer->Token;
    if (Tokenizer->ScriptUnit)
      Tokenizer->ScriptUnit->AddWarning(message, Tokenizer->Line, t.StartPos, t.EndPos, swtError);
    return true;
  };
  Console = std::make_unique<THtConsole>();
  TExVariable* console = Vars.GetVariable(u"console", true);
  console->FValue = ObjectToVar(Console.get());
  console->DataType = varObject;
  auto unit = std::make_unique<THtScriptUnit>(u"Program", fScript);
  // The raw pointer is taken before the unit moves into fUnits, which owns it from then on;
  // MainUnit only refers to it.
  MainUnit = unit.get();
  fUnits[MainUnit->Key()] = std::move(unit);
  Tokenizer->ScriptUnit = MainUnit;
  if (ScriptGlobal && ScriptGlobal != this) {
    for (int i = 0; i < ScriptGlobal->Vars.Count(); ++i) {
      TExVariable& v = ScriptGlobal->Vars[i];
      SetVar(v.Name, v.Value());
    }
    // Bound after the global variables were copied, so that a global variable of the same name
    // cannot take its place.
    SetObj(u"scripter", this);
  }
  if (auto* d = Debugger())
    d->OnCreate(*this);
}

THtScriptParser::~THtScriptParser() {
  HostDeclarationReader.reset(); // it reads type names from this engine
  // The debugger is told while the tree and the loop code still exist.
  if (auto* d = Debugger())
    d->OnDestroy(*this);
  fLoopCode.clear(); // it points into the tree
  Tree.reset();
}

void THtScriptParser::Compile() {
  BindExternalRoutines(*this);
  for (auto* f : LocalProcedures)
    f->Compile();
  if (Tree)
    Tree->Compile();
}

void THtScriptParser::Run() {
  // Parsing and compiling happen only while there is no tree. A second Run starts with the tree
  // already there and just resets the run state below.
  if (!Tree) {
    Parse();
    // Compiled before the first statement runs, so that errors such as a break outside any
    // loop stop the script before it has done anything.
    Compile();
  }
  HaltFlag = false;
  LastLine = -1;
  LastPos = -1;
  // Zero means that no error place is recorded yet. RecordExceptionContext fills only an unset
  // line and an empty stack text, so what an earlier run left would hide the place of a new error.
  ExceptionLine = 0;
  ExceptionStack.clear();
  ExceptionLineText.clear();
  if (!Tree)
    return;
  if (auto* d = Debugger())
    d->OnRun(*this);
  {
    // The main program's statements mostly run once: they run as their tree, and only its loops
    // are compiled (most programs' main statements run at their start, where compiling all of
    // them cost more than it saved).
    const common::ScopedFlag mainTree(fMainTreeRunning, CompileRoutines);
    Tree->Run();
  }
  HaltFlag = false;
  if (auto* d = Debugger())
    d->OnStop(*this);
}

// Runs a loop of the main program through its own compiled code, built on first use and kept in
// fLoopCode by the statement's address. An empty result means there is no code for this loop and
// nothing was run.
std::optional<TScriptExitResult> THtScriptParser::RunMainLoopCompiled(TScriptStatement& loop) {
  // The entry is made before it is known whether code can be built. A loop without code keeps its
  // null entry, so later passes find it and do not try to build again.
  auto [place, first] = fLoopCode.try_emplace(&loop);
  if (first) {
    // A routine's loops run in the routine's own code; only the main program's are built here.
    const TScriptStatement* root = &loop;
    // Climbs to the topmost statement, since only a loop whose root is Tree belongs to the main
    // program.
    while (root->Parent())
      root = root->Parent();
    if (root == Tree.get())
      place->second = TRoutineCode::BuildMain(*this, loop);
  }
  TRoutineCode* code = place->second.get();
  if (!code)
    return std::nullopt;
  // What the loop's code hands over to statement trees runs as trees: this loop among them,
  // when its code hands over the whole of it.
  const common::ScopedFlag inCode(fMainTreeRunning, false);
  return code->RunMain();
}

Variant THtScriptParser::RunFunction(TScriptFunc& func, const std::vector<Variant>& params) {
  // RunVarFunction writes var parameters back into the vector it gets. Working on a copy keeps the
  // caller's values unchanged.
  std::vector<Variant> copy = params;
  return RunVarFunction(func, copy);
}

// Runs a routine for the host: the parameters are put into run-stack slots, the routine runs on
// them, and the final values of var parameters return to params. Error details of an earlier call
// are cleared first, so that those recorded now belong to this call.
Variant THtScriptParser::RunVarFunction(TScriptFunc& func, std::vector<Variant>& params) {
  ExceptionLine = 0;
  ExceptionStack.clear();
  ExceptionLineText.clear();
  if (params.size() > static_cast<size_t>(MaxParams))
    RuntimeError(u"Too many parameters");
  if (auto* d = Debugger())
    d->OnRunFunction(*this, func);
  const int count = static_cast<int>(params.size());
  // The count was checked against MaxParams before this, so an oversized call fails without
  // reserving any slots.
  ArgumentFrame frame(*this, count);
  for (int i = 0; i < count; ++i) {
    frame.Base[i].Set(params[i]);
    // A host may pass an object in its integer form where the routine expects an object.
    if (i < static_cast<int>(func.Params.size()) && func.Params[i].ParamType == varObject &&
        frame.Base[i].Tmp.IsOrdinal())
      frame.Base[i].Tmp.Retype(varObject);
  }
  Variant result;
  // Only parameters that the routine declares as var are written back. With three values passed to
  // a routine declaring two, the second as var, params[1] changes while params[0] and params[2]
  // stay. It reads the slots, so it has to run before frame releases them.
  auto copyBack = [&] {
    for (int i = 0; i < count && i < static_cast<int>(func.Params.size()); ++i)
      if (func.Params[i].VarFlag)
        params[i] = frame.Base[i].Tmp;
  };
  try {
    func.Run(*this, nullptr, frame.Base, count, result);
  } catch (...) {
    // The host also gets the var values reached before a failure. The bare throw then passes on
    // the same exception object.
    copyBack();
    throw;
  }
  copyBack();
  return result;
}

Variant THtScriptParser::RunFunction(const std::u16string& funcName,
                                     const std::vector<Variant>& params) {
  TScriptFunc* f = FindFunction(funcName);
  if (!f)
    RaiseScriptError(TScriptTokenizer::Format(u"Function %s not found", funcName), this);
  return RunFunction(*f, params);
}

Variant THtScriptParser::RunVarFunction(const std::u16string& funcName,
                                        std::vector<Variant>& params) {
  TScriptFunc* f = FindFunction(funcName);
  if (!f)
    RaiseScriptError(TScriptTokenizer::Format(u"Function %s not found", funcName), this);
  return RunVarFunction(*f, params);
}

// A missing routine gives Null instead of the error that RunFunction raises. An unparsed script is
// still an error, so the host does not mistake it for a script that lacks the routine.
Variant THtScriptParser::RunFunctionIfExists(const std::u16string& funcName,
                                             const std::vector<Variant>& params) {
  if (!Tree)
    RaiseScriptError(u"Script is not parsed", this);
  TScriptFunc* f = FindFunction(funcName);
  if (!f)
    return Variant::Null();
  return RunFunction(*f, params);
}

// Looks in this engine only, ignoring case: first among the registered routines, then among the
// waiting ones, if there are any. FindProcedure adds the global engine, so the host calls by name,
// which use this method, do not reach global routines.
TScriptFunc* THtScriptParser::FindFunction(std::u16string_view funcName) const {
  const TLowerKey key(funcName);
  if (auto it = Procedures.find(key.View()); it != Procedures.end())
    return it->second.get();
  return WaitingRoutines ? ReadWaitingRoutine(*this, key.View()) : nullptr;
}

// An unknown name gives Null and creates no variable, whereas SetVar creates the one it misses.
Variant THtScriptParser::GetVar(std::u16string_view varName) {
  TExVariable* v = Vars.GetVariable(varName, false);
  return v ? v->Value() : Variant::Null();
}

void THtScriptParser::SetVar(std::u16string_view varName, const Variant& value) {
  Vars.GetVariable(varName, true)->SetValue(value);
}

TObject* THtScriptParser::GetObj(std::u16string_view name) {
  return VarToObject(GetVar(name));
}

void THtScriptParser::SetObj(std::u16string_view name, const TObject* value) {
  SetVar(name, ObjectToVar(value));
  // A null object is stored, but the variable keeps the type and class it had, as there is no
  // object to take them from.
  if (!value)
    return;
  TExVariable* v = Vars.GetVariable(name, false);
  v->DataType = varObject;
  std::u16string className = value->ClassName();
  // The class is looked up here and, through FindClass, in the global engine. If neither knows it,
  // it is registered by name in the global engine, where other engines find it too. Only an engine
  // without a separate global one registers it in itself.
  v->DeclaredClass = FindClass(className);
  if (!v->DeclaredClass && ScriptGlobal && ScriptGlobal != this)
    v->DeclaredClass =
        ScriptGlobal->Holding(TGlobalName::Class, LowerName(className),
                              [&](THtScriptParser& g) { return g.RegisterClass(className); });
  else if (!v->DeclaredClass)
    v->DeclaredClass = (ScriptGlobal ? static_cast<THtScriptParser*>(ScriptGlobal) : this)
                           ->RegisterClass(className);
}

// Replaces a constant of the same name without complaint; RegisterConst is the form that refuses a
// different value.
void THtScriptParser::SetConst(std::u16string_view name, const Variant& value) {
  Consts[LowerName(name)] = value;
}

void THtScriptParser::RegisterConst(std::u16string_view name, const Variant& value) {
  // One look-up: the key stays with the caller when the name is taken.
  std::u16string key = LowerName(name);
  const auto [it, added] = Consts.try_emplace(std::move(key), value);
  // Registering the same value twice is allowed, but the type has to match too: integer 1 followed
  // by floating-point 1.0 raises the error even where VarEquals finds them equal.
  if (!added && (!VarEquals(it->second, value) || it->second.Type() != value.Type()))
    RaiseScriptError(TScriptTokenizer::Format(u"Constant %s already registered", it->first), this);
}

// Adds a routine whose body is a host function. Registering a name again replaces the routine held
// under it, so a pointer returned earlier must not be relied on after that.
TScriptFunc* THtScriptParser::RegisterMagic(std::u16string name, int paramCount, TMagicFunc body,
                                            std::u16string declaration) {
  auto f = std::make_unique<TScriptFunc>(true);
  f->SetName(std::move(name));
  f->MagicFunc = std::move(body);
  f->ParamCount = paramCount;
  f->MinParamCount = 0;
  f->Owner = this;
  f->Declaration = std::move(declaration);
  auto* raw = f.get();
  // A waiting routine of the name stays behind it: FindFunction looks in Procedures first.
  Procedures[raw->FunName] = std::move(f);
  return raw;
}

// Can be called repeatedly: a name already known, in whatever case, returns the existing class
// untouched. The spelling of the first registration is the one the class is made with.
TScriptClass* THtScriptParser::RegisterClass(std::u16string name) {
  std::u16string key = LowerName(name);
  auto& slot = Classes[key];
  if (!slot) {
    slot = std::make_unique<TScriptClass>(std::move(name));
    // A class registered by name alone still answers the root's members (free, ClassName).
    TScriptClass* root = HostClassOf(*this, typeid(TObject));
    // When the root class itself is being registered, the look-up can return this very slot. As
    // its own parent it would make a walk up the parents endless.
    if (root != slot.get())
      slot->Parent = root;
  }
  return slot.get();
}

bool THtScriptParser::UnregisterFunc(std::u16string_view name) {
  const std::u16string key = LowerName(name);
  // Done as a separate step, so that it happens whether or not Procedures holds the name. A
  // waiting routine left behind would be found by FindFunction once the registered one is gone.
  const bool waited = ForgetWaitingRoutine(*this, key);
  return Procedures.erase(key) != 0 || waited;
}

// The name must already be in lower case, since it is compared as it stands. The engine's own
// constant wins over a global one of the same name.
const Variant* THtScriptParser::FindConst(std::u16string_view lowerName) const {
  auto it = Consts.find(lowerName);
  if (it != Consts.end())
    return &it->second;
  if (ScriptGlobal && ScriptGlobal != this)
    return ScriptGlobal->Holding(TGlobalName::Const, lowerName,
                                 [&](const THtScriptParser& g) { return g.FindConst(lowerName); });
  return nullptr;
}

TScriptFunc* THtScriptParser::FindProcedure(std::u16string_view name) const {
  if (TScriptFunc* f = FindFunction(name))
    return f;
  if (ScriptGlobal && ScriptGlobal != this) {
    auto find = [&](const THtScriptParser& g) { return g.FindFunction(name); };
    // With the library registered, the global engine is searched directly. Before that, the search
    // goes through Holding, which is told the kind of name and its lower-case form.
    if (ScriptGlobal->LibraryRegistered())
      return find(*ScriptGlobal);
    return ScriptGlobal->Holding(TGlobalName::Routine, TLowerKey(name).View(), find);
  }
  return nullptr;
}

TScriptClass* THtScriptParser::FindClass(std::u16string_view name) const {
  const TLowerKey key(name);
  auto it = Classes.find(key.View());
  if (it != Classes.end())
    return it->second.get();
  if (ScriptGlobal && ScriptGlobal != this)
    return ScriptGlobal->Holding(TGlobalName::Class, key.View(),
                                 [&](const THtScriptParser& g) { return g.FindClass(name); });
  return nullptr;
}

// Goes from the most exact answer to the most general: the class bound to the object's C++ type,
// the class with its name, Exception for its descendants, then TObject. The result is null if not
// even TObject is registered.
TScriptClass* THtScriptParser::ClassOfObject(const TObject& object) const {
  if (TScriptClass* c = HostClassOf(*this, typeid(object)))
    return c;
  if (TScriptClass* c = FindClass(object.ClassName()))
    return c;
  // Exceptions of every kind answer like the platform's exception class.
  if (object.InheritsFrom(u"Exception"))
    return FindClass(u"Exception");
  return FindClass(u"TObject");
}

TExVariable* THtScriptParser::FindVariable(std::u16string_view name, bool createIfMissing,
                                           bool forceCreate) {
  (void)forceCreate; // no option requires declarations in this system
  // The hash is computed once and serves up to three tables. Only the last one, Vars, may create:
  // a name unknown everywhere becomes a variable of the engine, not of the routine.
  const uint32_t hash = NameHashOf(name);
  // The routine's own names first: an evaluation's nameless routine (parsed while the running
  // routine is MainLocalFunc) writes its own result, not the running routine's.
  if (LocalFunc)
    if (TExVariable* v = LocalFunc->LocalVars.GetVariable(name, hash, false))
      return v;
  if (MainLocalFunc)
    if (TExVariable* v = MainLocalFunc->LocalVars.GetVariable(name, hash, false))
      return v;
  return Vars.GetVariable(name, hash, createIfMissing);
}

// The engine owns the object from here on, and the returned pointer is only borrowed. TakeObject
// is the way to get the ownership back.
TObject* THtScriptParser::CreateObject(std::unique_ptr<TObject> object) {
  ScriptObjects.push_back(std::move(object));
  return ScriptObjects.back().get();
}

// Hands an object's ownership to the caller. An object that this engine does not hold gives null
// and changes nothing.
std::unique_ptr<TObject> THtScriptParser::TakeObject(TObject* object) {
  for (auto it = ScriptObjects.begin(); it != ScriptObjects.end(); ++it) {
    if (it->get() == object) {
      std::unique_ptr<TObject> taken = std::move(*it);
      ScriptObjects.erase(it);
      return taken;
    }
  }
  return nullptr;
}

int THtScriptParser::CurrentLine() const {
  return CurrentExpression ? CurrentExpression->Line : -1;
}

int THtScriptParser::CurrentPos() const {
  return CurrentExpression ? CurrentExpression->ScriptPos : -1;
}

THtScriptUnit* THtScriptParser::CurrentUnit() const {
  if (CurrentExpression && CurrentExpression->ScriptUnit)
    return CurrentExpression->ScriptUnit;
  return MainUnit;
}

THtScriptUnit* THtScriptParser::UnitbyName(std::u16string_view name) const {
  auto it = fUnits.find(LowerName(name));
  return it == fUnits.end() ? nullptr : it->second.get();
}

void THtScriptParser::SetProgramName(std::u16string name) {
  ProgramName = name;
  // The unit is stored under a key that follows its name, so its entry is taken out under the old
  // key before the renaming. Moving the map node leaves the unit at its address, and MainUnit
  // stays valid.
  auto node = fUnits.extract(MainUnit->Key());
  MainUnit->Rename(std::move(name));
  node.key() = MainUnit->Key();
  fUnits.insert(std::move(node));
}

std::u16string THtScriptParser::CallStackText() const {
  std::u16string text;
  for (const TCallEntry& entry : DebugStack) {
    const TScriptFunc* f = entry.Func;
    if (f->ScriptUnit && f->ScriptUnit != MainUnit)
      text += f->ScriptUnit->ScriptUnitName() + u".";
    text += f->Name + u" [" + IntToText(entry.Line) + u"]" + std::u16string(CallStackLineBreak);
  }
  return text;
}

// The first record wins. While an error passes outward through several callers, each may call
// this, but the line and stack noted closest to the error remain until they are cleared.
void THtScriptParser::RecordExceptionContext() {
  if (ExceptionStack.empty())
    ExceptionStack = CallStackText();
  if (ExceptionLine == 0) {
    // Without a current expression this stores -1, which differs from 0 and so counts as recorded.
    ExceptionLine = CurrentLine();
    THtScriptUnit* unit = CurrentUnit();
    ExceptionLineText = unit ? unit->GetLine(ExceptionLine) : std::u16string();
  }
}

// Takes the error details out and leaves the engine as if no error had been recorded, so that
// another one can be noted meanwhile. RestoreExceptionContext puts the taken details back.
THtScriptParser::TExceptionContext THtScriptParser::TakeExceptionContext() {
  RecordExceptionContext();
  TExceptionContext context{ExceptionLine, std::move(ExceptionLineText), std::move(ExceptionStack)};
  // The strings are cleared explicitly because a moved-from string has no guaranteed content, and
  // an empty stack text is what marks it as unset.
  ExceptionLine = 0;
  ExceptionLineText.clear();
  ExceptionStack.clear();
  return context;
}

void THtScriptParser::RestoreExceptionContext(TExceptionContext context) {
  ExceptionLine = context.Line;
  ExceptionLineText = std::move(context.LineText);
  ExceptionStack = std::move(context.Stack);
}

void THtScriptParser::RuntimeError(const std::u16string& message) {
  RecordExceptionContext();
  auto error = std::make_shared<EHtScriptException>(
      message + u" at line " + IntToText(CurrentLine()) + u" " +
      std::u16string(CallStackLineBreak) + CallStackText());
  error->Sender = this;
  error->Line = CurrentLine();
  error->SourcePos = CurrentPos();
  error->LastLineText = ExceptionLineText;
  error->ExceptionStack = CallStackText();
  if (THtScriptUnit* unit = CurrentUnit())
    error->ScriptUnit = unit->ScriptUnitName();
  throw ScriptException(std::move(error));
}

// Adds to an error what it does not know yet and keeps what is there. The context is recorded for
// exceptions of other kinds as well, which have no fields to fill.
void THtScriptParser::CompleteError(ScriptException& error) {
  RecordExceptionContext();
  EHtScriptException* e = error.AsScriptError();
  if (!e)
    return;
  // A negative line marks an error that was raised without a place. Line, position, sender and
  // unit are then set together, so that they describe the same spot.
  if (e->Line < 0) {
    e->Line = CurrentLine();
    e->SourcePos = CurrentPos();
    e->Sender = this;
    if (THtScriptUnit* unit = CurrentUnit())
      e->ScriptUnit = unit->ScriptUnitName();
  }
  if (e->LastLineText.empty())
    e->LastLineText = ExceptionLineText;
  if (e->ExceptionStack.empty())
    e->ExceptionStack = ExceptionStack;
}

Variant THtScriptParser::Evaluate(const std::u16string& expression) {
  // A text that is just the name of an engine variable is answered at once, without parsing
  // anything.
  if (TExVariable* v = Vars.GetVariable(expression, false))
    return v->Value();
  // Lets FindVariable resolve names in the expression to the running routine's variables while the
  // nameless routine is parsed. ResetMain withdraws it when parsing ends, also by an exception.
  MainLocalFunc = LocalFunc;
  std::unique_ptr<TScriptFunc> func;
  {
    struct ResetMain {
      THtScriptParser& P;
      ~ResetMain() { P.MainLocalFunc = nullptr; }
    } reset{*this};
    TScriptFunc* raw = CreateAnonymousFunction(u"result := " + expression, false, u"variant");
    auto it = std::find_if(AnonymousFunctions.begin(), AnonymousFunctions.end(),
                           [raw](const auto& f) { return f.get() == raw; });
    // Ownership passes from the engine's list to this call. This relies on ParseFunction having
    // entered the new routine in AnonymousFunctions, as the iterator is used without a check.
    func = std::move(*it);
    AnonymousFunctions.erase(it);
    // The routine dies with this evaluation: nothing may compile it later.
    LocalProcedures.erase(std::remove(LocalProcedures.begin(), LocalProcedures.end(), raw),
                          LocalProcedures.end());
  }
  // The debugger does not stop inside an evaluation (its own, or a breakpoint's condition).
  auto mode = DebuggerMode.exchange(sdmDisabled, std::memory_order_acq_rel);
  auto* current = CurrentExpression;
  // Declared after func, so it is destroyed before it: CurrentExpression returns to the caller's
  // expression before the routine and its expressions are freed. An exception from Run takes the
  // same path.
  struct Restore {
    THtScriptParser& P;
    THtScriptDebuggerMode Mode;
    TScriptExpression* Current;
    ~Restore() {
      P.DebuggerMode.store(Mode, std::memory_order_release);
      P.CurrentExpression = Current;
    }
  } restore{*this, mode, current};
  Variant result;
  ArgumentFrame frame(*this, 0);
  func->Run(*this, nullptr, frame.Base, 0, result);
  return result;
}

TScriptFunc* THtScriptParser::CreateAnonymousFunction(const std::u16string& text, bool autoFree,
                                                      const std::u16string& resultType) {
  (void)autoFree; // anonymous routines always belong to the engine that parsed them
  // The lower-case, trimmed copy serves only to recognise a complete routine. The source is built
  // from the original text, so string literals keep their case.
  std::u16string trimmed = LowerName(text);
  size_t first = trimmed.find_first_not_of(u" \t\r\n");
  trimmed = first == std::u16string::npos ? std::u16string() : trimmed.substr(first);
  // Evaluating a+1 arrives as "result := a+1" with the type variant and becomes "function():
  // variant;begin result := a+1 end;".
  std::u16string source;
  if (trimmed.rfind(u"function", 0) == 0 || trimmed.rfind(u"procedure", 0) == 0)
    source = text;
  else if (!resultType.empty())
    source = u"function(): " + resultType + u";begin " + text + u" end;";
  else
    source = u"function();begin " + text + u" end;";
  auto tokenizer = std::make_unique<TScriptTokenizer>(source, this);
  tokenizer->IsTemp = true;
  // The error handler and unit are taken over from the current tokenizer, so errors in this text
  // are treated and attributed like those of the script around it.
  tokenizer->OnError = Tokenizer->OnError;
  tokenizer->ScriptUnit = Tokenizer->ScriptUnit;
  std::swap(tokenizer, Tokenizer);
  // Puts the former tokenizer back even if parsing throws. Saved refers to the local pointer
  // declared earlier, which therefore outlives this object and frees the temporary tokenizer
  // afterwards.
  struct RestoreTokenizer {
    THtScriptParser& P;
    std::unique_ptr<TScriptTokenizer>& Saved;
    ~RestoreTokenizer() { std::swap(Saved, P.Tokenizer); }
  } restore{*this, tokenizer};
  Tokenizer->NextNonSpace();
  return ParseFunction(false, true);
}

THtScriptGlobal::THtScriptGlobal() : THtScriptParser(std::u16string(), GlobalTag{}) {}

namespace {

// Registrations handed over before the global engine exists: making it (its core) is itself a
// cost a host loading the library should not pay.
struct TEarlyRegistrations {
  std::mutex Lock;
  THtScriptGlobal* Global = nullptr; // once made, under Lock
  std::vector<std::function<void(THtScriptGlobal&)>> Waiting;
};

// A static inside the function is constructed at the first call, so registrations made during the
// start-up of other source files already find it ready.
TEarlyRegistrations& EarlyRegistrations() {
  static TEarlyRegistrations early;
  return early;
}

} // namespace

THtScriptGlobal& GetScriptGlobalForEngines() {
  static THtScriptGlobal* global = [] {
    auto* g = new THtScriptGlobal; // lives as long as the library
    g->RegisterCore();
    TEarlyRegistrations& early = EarlyRegistrations();
    // The lock is held from publishing Global until the queue is empty. A registration from
    // another thread is either already in Waiting and handed over here, or sees Global and goes
    // there itself. As the mutex is not recursive, RegisterOnFirstUse must not lead back to
    // RegisterWithGlobalOnFirstUse here.
    std::lock_guard lock(early.Lock);
    early.Global = g;
    for (auto& registration : early.Waiting)
      g->RegisterOnFirstUse(std::move(registration));
    early.Waiting.clear();
    return g;
  }();
  return *global;
}

void RegisterWithGlobalOnFirstUse(std::function<void(THtScriptGlobal&)> registration) {
  TEarlyRegistrations& early = EarlyRegistrations();
  THtScriptGlobal* global = nullptr;
  {
    std::lock_guard lock(early.Lock);
    global = early.Global;
    if (!global) {
      early.Waiting.push_back(std::move(registration));
      return;
    }
  }
  // Called after the lock is released. The copied pointer stays good because the global engine is
  // never deleted and Global is set only once.
  global->RegisterOnFirstUse(std::move(registration));
}

// For users who need the whole library. Engines call GetScriptGlobalForEngines when they are
// created, so making one does not by itself register the library.
THtScriptGlobal& GetScriptGlobal() {
  THtScriptGlobal& global = GetScriptGlobalForEngines();
  global.EnsureLibrary();
  return global;
}

Variant ObjectToVar(const TObject* object) {
  return Variant::OfObject(object);
}

// Empty and Null count as no object and give a null pointer. Both integer types are accepted as
// the integer form of an object; other types raise an error.
TObject* VarToObject(const Variant& value) {
  if (value.IsEmptyOrNull())
    return nullptr;
  TVarType t = value.Type();
  if (t == varInteger || t == varInt64 || t == varObject)
    return value.AsObject();
  RaiseScriptError(u"Object instance expected");
}

// Unlike VarToObject, this never returns null. An integer 0 raises "Object is nul", while an empty
// value, having no suitable type, raises "Object instance expected".
TObject* VarToObjectChecked(const Variant& value) {
  TVarType t = value.Type();
  if (t == varInteger || t == varInt64 || t == varObject) {
    TObject* o = value.AsObject();
    if (!o)
      RaiseScriptError(u"Object is nul");
    return o;
  }
  RaiseScriptError(u"Object instance expected");
}

// The integer form that VarToObject accepts is an error here. A null object and an empty value
// both answer false.
bool VarIsObject(const Variant& value) {
  if (value.Type() == varObject)
    return value.AsObject() != nullptr;
  if (value.IsEmpty())
    return false;
  RaiseScriptError(u"Variant is not of object type");
}

} // namespace qev::client
