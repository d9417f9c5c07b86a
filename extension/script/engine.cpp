// The engine's public operations: compiling, loading with late binding of units, running, and the
// look-ups that the host uses on a loaded program.
#include "extension/script/engine.h"

#include "extension/script/compiler.h"
#include "extension/script/scripttext.h"
#include "extension/script/sysfunctions.h"
#include "extension/script/vm.h"

#include <algorithm>
#include <cassert>
#include <iterator>
#include <utility>

namespace qev::ext::script {

namespace {

// LoadProgram starts its units at depth 1, so a chain of 32 units loads and the 33rd is refused,
// which bounds the recursion in LoadUnit. Units that include each other in a circle end earlier,
// because a name is marked before its dependencies are loaded.
constexpr int MaxUnitDepth = 32;

// The value a script global holds before its first assignment. Typed ones start as a value of
// their own kind; the remaining kinds, arrays among them, start empty.
Value DefaultFor(TypeKind kind) {
  switch (kind) {
  case TypeKind::Int:
    return Value(int64_t{0});
  case TypeKind::Double:
    return Value(0.0);
  case TypeKind::Bool:
    return Value(false);
  case TypeKind::String:
    return Value(std::string());
  default:
    return Value();
  }
}

// These two names belong to no library: FindHost reports them as variables, HostCell gives them a
// string cell, and LinkModule lets scripts assign to them.
bool IsExceptionVariable(const std::string& upper) {
  return upper == "EXCEPTIONMESSAGE" || upper == "EXCEPTIONCLASSNAME";
}

} // namespace

// The system library is the first in the list, so its names win over those of libraries added
// later. The engine's own library is searched before the whole list.
Engine::Engine() : fOwn(std::make_unique<Library>()), fVm(std::make_unique<Vm>(*this)) {
  fLibraries.push_back(SystemLibrary());
}

Engine::~Engine() {
  // Values of the loaded program may hold engine-owned objects; free them before the classes.
  fModules.clear();
  fHostCells.clear();
}

void Engine::AddLibrary(std::shared_ptr<const Library> library) {
  if (library)
    fLibraries.push_back(std::move(library));
  // The cache also remembers members that were not found, and extensions in the new library may
  // supply them now.
  fMemberCache.clear();
}

Engine::HostSymbol Engine::FindHost(const std::string& upper) const {
  HostSymbol s;
  if (IsExceptionVariable(upper)) {
    s.kind = GlobalKind::Variable;
    return s;
  }
  // Within one library a function wins over a constant, then an object, then a class. The type is
  // collected separately and does not end the search, so it may come from an earlier library than
  // the symbol, or be set while the kind is still None.
  auto search = [&](const Library& lib) {
    if ((s.function = lib.FindFunction(upper)))
      s.kind = GlobalKind::HostFunction;
    else if ((s.constant = lib.FindConst(upper)))
      s.kind = GlobalKind::Constant;
    else if ((s.object = lib.FindObject(upper)))
      s.kind = GlobalKind::Object;
    else if ((s.cls = lib.FindClass(upper)))
      s.kind = GlobalKind::Class;
    if (!s.type)
      s.type = lib.FindType(upper);
    return s.kind != GlobalKind::None;
  };
  if (search(*fOwn))
    return s;
  for (const auto& lib : fLibraries)
    if (search(*lib))
      return s;
  return s;
}

const ClassDef* Engine::FindClass(std::string_view name) const {
  // The walks over ancestors rely on this: a class without an ancestor name gives null here, which
  // ends them.
  if (name.empty())
    return nullptr;
  std::string upper = UpperName(name);
  if (const ClassDef* c = fOwn->FindClass(upper))
    return c;
  for (const auto& lib : fLibraries)
    if (const ClassDef* c = lib->FindClass(upper))
      return c;
  return nullptr;
}

const MemberDef* Engine::FindMember(const ClassDef* cls, const std::string& upperName) const {
  // The class's address and the member name form the key, for example "4096:ADD", so classes with
  // the same name in two libraries keep separate entries.
  std::string key = std::to_string(reinterpret_cast<uintptr_t>(cls)) + ":" + upperName;
  auto cached = fMemberCache.find(key);
  if (cached != fMemberCache.end())
    return cached->second;
  const MemberDef* found = nullptr;
  // Ancestors are linked by name, so names could form a circle; the limit of 64 steps ends such a
  // walk.
  int guard = 0;
  // The ancestor is looked up only when needed: looking up a class may make it (the standard
  // classes are made on first use).
  for (const ClassDef* c = cls; c && guard < 64; ++guard) {
    found = c->FindOwn(upperName);
    std::string className = UpperName(c->Name());
    // Classes of the same name in the libraries act as extensions. The class's own member comes
    // first, then the extensions in library order, and only then the ancestor; an extension can
    // therefore hide an inherited member but not one of the class itself.
    auto extensions = [&](const Library& lib) {
      for (const auto& ext : lib.Extensions())
        if (!found && UpperName(ext->Name()) == className)
          found = ext->FindOwn(upperName);
    };
    extensions(*fOwn);
    for (const auto& lib : fLibraries)
      extensions(*lib);
    if (found)
      break;
    c = FindClass(c->AncestorName());
  }
  fMemberCache[key] = found;
  return found;
}

// Takes the same path as FindMember, class, then extensions, then ancestor, but without a cache,
// so each call repeats the walk.
const MemberDef* Engine::FindDefaultProperty(const ClassDef* cls) const {
  int guard = 0;
  for (const ClassDef* c = cls; c && guard < 64; c = FindClass(c->AncestorName()), ++guard) {
    if (const MemberDef* own = c->DefaultProperty())
      return own;
    const std::string className = UpperName(c->Name());
    const MemberDef* found = nullptr;
    auto extensions = [&](const Library& lib) {
      for (const auto& ext : lib.Extensions())
        if (!found && UpperName(ext->Name()) == className)
          found = ext->DefaultProperty();
    };
    extensions(*fOwn);
    for (const auto& lib : fLibraries)
      extensions(*lib);
    if (found)
      return found;
  }
  return nullptr;
}

// Makes a cell on the first request and returns the same one afterwards. LinkModule keeps the raw
// pointer, so the value is allocated on its own, where growth of the map cannot move it. Clear
// leaves these cells alone, so their contents carry over to the next program. Functions, classes
// and unknown names give null.
Value* Engine::HostCell(const std::string& upper) {
  auto it = fHostCells.find(upper);
  if (it != fHostCells.end())
    return it->second.get();
  HostSymbol s = FindHost(upper);
  Value v;
  if (IsExceptionVariable(upper))
    v = Value(std::string());
  else if (s.kind == GlobalKind::Constant)
    v = s.constant->value.ToValue();
  else if (s.kind == GlobalKind::Object)
    v = Value::Object(s.object->instance, FindClass(s.object->className));
  else
    return nullptr;
  auto cell = std::make_unique<Value>(std::move(v));
  Value* raw = cell.get();
  fHostCells[upper] = std::move(cell);
  return raw;
}

void Engine::SetError(std::string message, ErrorPosition pos) {
  fError = std::move(message);
  fErrorPos = std::move(pos);
}

bool Engine::CompileText(std::string_view text, bool program, std::string_view unitName,
                         std::string& code) {
  fError.clear();
  fErrorPos = {};
  Compiler compiler(*this, program);
  ModuleCode module;
  CompileFailure failure;
  if (!compiler.Compile(text, module, failure)) {
    // An empty unit means that the failure lies in the text given here, so it gets the caller's
    // name; a failure inside an included unit keeps that unit's name.
    if (failure.unit.empty())
      failure.unit = std::string(unitName);
    SetError(failure.message, ErrorPosition{failure.unit, failure.line, failure.col});
    return false;
  }
  module.unitName = std::string(unitName);
  try {
    code = WriteModule(module);
  } catch (std::exception& e) {
    SetError(e.what());
    return false;
  }
  return true;
}

bool Engine::CompileProgram(std::string_view text, std::string& code) {
  return CompileText(text, true, {}, code);
}

bool Engine::CompileUnit(std::string_view text, std::string& code, std::string_view unitName) {
  return CompileText(text, false, unitName, code);
}

bool Engine::Compile(std::string_view text) {
  std::string code;
  // The text takes the same route as stored code, through the written module. If compiling fails,
  // Load is not reached and the program loaded before stays.
  return CompileProgram(text, code) && Load(code);
}

void Engine::Clear() {
  // The running program's code must outlive the run.
  if (fVm->Active())
    return;
  // The tables hold pointers into the modules' functions and values, so they are emptied before
  // the modules go.
  fRoutines.clear();
  fScriptCells.clear();
  fScriptKinds.clear();
  fLoadedUnits.clear();
  fModules.clear();
}

namespace {

// An instruction whose result the next one converts to an integer in place becomes its form that
// skips the conversion when the result is an integer already; what the file said is unchanged
// otherwise (the conversion stays, for the other results and for jumps that land on it).
void FuseIntegerConversions(std::vector<Instr>& code) {
  static constexpr std::pair<Op, Op> Forms[] = {{Op::Add, Op::AddToInt},
                                                {Op::Sub, Op::SubToInt},
                                                {Op::Mul, Op::MulToInt},
                                                {Op::GetIndex, Op::GetIndexToInt}};
  // Written as i + 1 < size because size() - 1 would wrap around for empty code. The conversion
  // must work on the very slot the first instruction wrote; its `b` is a type kind, not a slot.
  for (size_t i = 0; i + 1 < code.size(); ++i) {
    const Instr& next = code[i + 1];
    Instr& in = code[i];
    if (next.op != Op::Conv || next.a != in.a || static_cast<TypeKind>(next.b) != TypeKind::Int)
      continue;
    for (const auto& [plain, fused] : Forms)
      if (in.op == plain)
        in.op = fused;
  }
}

bool InRange(Op op, Op first, Op last) {
  return op >= first && op <= last;
}

// The fused form of an addition whose result the next instruction compares with a limit and
// jumps on (the step of a loop and its test), or Nop.
Op AddAndJump(Op add, Op jump) {
  // The fused codes must follow one another in the order of this table, for AddII and AddIK alike:
  // AddIK before JGtII has k = 2 and becomes AddIKJLtII + 2. A change to the order here or in Op
  // must be made in both.
  static constexpr Op Jumps[] = {Op::JLtII, Op::JLeII, Op::JGtII, Op::JGeII,
                                 Op::JLtIK, Op::JLeIK, Op::JGtIK, Op::JGeIK};
  for (size_t k = 0; k < std::size(Jumps); ++k)
    if (jump == Jumps[k])
      return static_cast<Op>(
          static_cast<size_t>(add == Op::AddII ? Op::AddIIJLtII : Op::AddIKJLtII) + k);
  return Op::Nop;
}

// Two instructions of arithmetic on doubles in a row, whichever slots they read and write (the
// pair runs them one after the other), or Nop.
Op DoubleArithmetic(Op first, Op second) {
  // The fused codes form a grid of six rows by three columns starting at AddDDAddDD. SubDK is row
  // 4 and MulDD column 2, so that pair is 4 * 3 + 2 = 14 places after the first; the order in Op
  // must match both tables.
  static constexpr Op Firsts[] = {Op::AddDD, Op::SubDD, Op::MulDD, Op::AddDK, Op::SubDK, Op::MulDK};
  static constexpr Op Seconds[] = {Op::AddDD, Op::SubDD, Op::MulDD};
  for (size_t i = 0; i < std::size(Firsts); ++i)
    for (size_t k = 0; k < std::size(Seconds); ++k)
      if (first == Firsts[i] && second == Seconds[k])
        return static_cast<Op>(static_cast<size_t>(Op::AddDDAddDD) + i * std::size(Seconds) + k);
  return Op::Nop;
}

// The pair's fused form (see FirstLoadedOp), or Nop when the two stay apart. Each form runs the
// pair only when the second reads what the first wrote, and never where the first's result is
// also one of its own operands, which the fused form reads after writing.
Op FusedPair(const Instr& in, const Instr& next) {
  switch (in.op) {
  case Op::GetIndex:
    if (in.a == in.b || in.a == in.c)
      return Op::Nop;
    if (next.op == Op::Conv && next.a == in.a && static_cast<TypeKind>(next.b) == TypeKind::String)
      return Op::GetIndexToString;
    // The shape of adding an element to a running sum. After GetIndex 5, 1, 2 an AddToInt 3, 3, 5
    // qualifies, but AddToInt 2, 2, 5 does not, since its result would overwrite a slot that the
    // element access reads.
    if (next.op == Op::AddToInt && next.c == in.a && next.b == next.a && next.a != in.a &&
        next.a != in.b && next.a != in.c)
      return Op::GetIndexAddToInt;
    if ((next.op == Op::JmpIf || next.op == Op::JmpIfNot) && next.a == in.a)
      return next.op == Op::JmpIf ? Op::GetIndexJmpIf : Op::GetIndexJmpIfNot;
    return Op::Nop;
  case Op::LoadBool:
    // The loaded Boolean must be the value stored, and neither of the other two operands of
    // SetIndex may be the slot it was loaded into.
    return next.op == Op::SetIndex && next.c == in.a && next.a != in.a && next.b != in.a
               ? Op::LoadBoolSetIndex
               : Op::Nop;
  case Op::AddII:
  case Op::AddIK:
    // The sum has to be the operand in the jump's `b`; a jump that tests another slot, or has the
    // sum only on its other side, stays separate.
    return next.b == in.a ? AddAndJump(in.op, next.op) : Op::Nop;
  case Op::AddDD:
  case Op::SubDD:
  case Op::MulDD:
  case Op::AddDK:
  case Op::SubDK:
  case Op::MulDK:
    return DoubleArithmetic(in.op, next.op);
  default:
    return Op::Nop;
  }
}

void FusePairs(std::vector<Instr>& code) {
  // Only the first instruction's code changes; the second keeps its place and operands, so jump
  // targets and line numbers still hold. Going forward matters, as each successor is seen before
  // it is fused itself: of three AddDD in a row the first two both become AddDDAddDD and the third
  // stays.
  for (size_t i = 0; i + 1 < code.size(); ++i)
    if (const Op fused = FusedPair(code[i], code[i + 1]); fused != Op::Nop)
      code[i].op = fused;
}

// The instructions that the interpreter runs most (moves, loads, element accesses, the plain
// integer and double instructions) read their slots at byte offsets from the frame: it then adds
// an offset instead of scaling an index. Only the interpreter's loop reads their operands after
// loading. Reading checked every slot operand against the function's slots, at most 65536, so
// the offsets fit.
bool AddressesByOffset(Op op) {
  // The ranges follow the order of Op, so an operation inserted inside one of them gets scaled
  // operands and has to read them as offsets.
  return InRange(op, Op::Move, Op::LoadBool) || InRange(op, Op::AddII, Op::BAndIK) ||
         op == Op::JmpIf || op == Op::JmpIfNot || InRange(op, Op::JEqII, Op::IncJLeIK) ||
         op == Op::GetIndex || op == Op::SetIndex || op == Op::GetIndexG || op == Op::SetIndexG ||
         InRange(op, Op::AddDD, Op::JGeDK) || InRange(op, Op::GetIndexToInt, Op::MulDKMulDD);
}

// Jump targets of every instruction become byte offsets into the routine's code in the same way.
// Reading checked them against the routine's length, which the file's size bounds well below
// what a byte offset can hold.
void ScaleSlotOperands(std::vector<Instr>& code) {
  // Must run exactly once for a routine, since a second pass would multiply the operands again.
  // Targets are scaled for every operation, slots only for those listed above: with a Value of 16
  // bytes, slot 3 would become 48.
  for (Instr& in : code) {
    const OpInfo& info = InfoOf(in.op);
    const bool slots = AddressesByOffset(in.op);
    for (auto [role, operand] : {std::pair{info.a, &in.a}, {info.b, &in.b}, {info.c, &in.c}})
      if (role == Operand::Slot && slots)
        *operand *= static_cast<uint32_t>(sizeof(Value));
      else if (role == Operand::Target)
        *operand *= static_cast<uint32_t>(sizeof(Instr));
  }
}

// What loading changes in a function's code before it first runs.
void PrepareLoadedCode(std::vector<Instr>& code) {
  FuseIntegerConversions(code);
  // After the conversions: an element added to a sum pairs with the addition's fused form.
  FusePairs(code);
  // Last, because the passes before it compare slot numbers of neighbouring instructions, and with
  // only some operations scaled one slot could appear as two different numbers.
  ScaleSlotOperands(code);
}

} // namespace

bool Engine::RegisterModule(LoadedModule& m) {
  const ModuleCode& code = m.code;
  std::string where = code.isProgram ? std::string("the program") : "unit " + code.unitName;
  // Sized once, before pointers to the elements go into fRoutines. Neither this vector nor the
  // ones for globals and defines may grow later, and the module itself must stay at its address;
  // it is held by a unique_ptr for that.
  m.functions.resize(code.functions.size());
  // A program's routines are many: the table grows once.
  fRoutines.reserve(fRoutines.size() + code.functions.size());
  for (size_t i = 0; i < code.functions.size(); ++i) {
    m.functions[i].code = &code.functions[i];
    m.functions[i].module = &m;
    PrepareLoadedCode(m.code.functions[i].code);
    // Taken after the preparation, which edits the instructions in place; the vector must not be
    // reallocated from here on.
    m.functions[i].start = code.functions[i].code.data();
    m.functions[i].slots = code.functions[i].slots;
    m.functions[i].nameValue = Value(code.functions[i].name);
    LoadedFunction& lf = m.functions[i];
    for (const ParamInfo& p : code.functions[i].params) {
      lf.byRefParams = lf.byRefParams || p.byRef;
      lf.paramKinds.push_back(KindHeld(p.kind));
    }
    if (code.functions[i].returnsValue)
      lf.resultKind = KindHeld(code.functions[i].result);
    const std::vector<Instr>& body = code.functions[i].code;
    lf.returnsPlainly =
        !lf.byRefParams &&
        std::none_of(body.begin(), body.end(), [](const Instr& in) { return in.op == Op::Try; });
    // Function 0 is the module's main body, which Run executes. It gets no entry among the
    // routines, so scripts cannot call it by name and the bodies of several modules do not clash.
    if (i == 0)
      continue;
    std::string upper = UpperName(code.functions[i].name);
    // Routines and script values share one set of names. This catches a clash with values of
    // modules registered earlier; those of the same module are added below, where exportCell makes
    // the opposite check.
    if (fScriptCells.count(upper) ||
        !fRoutines.try_emplace(std::move(upper), &m.functions[i]).second) {
      SetError("Routine " + code.functions[i].name + " of " + where + " is defined twice",
               ErrorPosition{code.unitName, 0, 0});
      return false;
    }
  }
  // Texts of the code are learned once here, so that a text joined from them and other ASCII
  // texts is known to be ASCII without a look at its bytes.
  for (const Literal& l : code.consts) {
    m.consts.push_back(l.ToValue());
    if (m.consts.back().IsString())
      LearnText(m.consts.back().RawBox());
  }
  m.globals.reserve(code.globals.size());
  for (const GlobalDef& g : code.globals)
    m.globals.push_back(DefaultFor(g.kind));
  m.defines.reserve(code.defines.size());
  for (const DefineDef& d : code.defines)
    m.defines.push_back(d.value.ToValue());
  // Publishes a value under its upper-case name, so Total and TOTAL clash. The kind is stored
  // beside the cell because LinkModule needs it to refuse assignments to defines.
  auto exportCell = [&](const std::string& name, Value* cell, GlobalKind kind, TypeKind type) {
    std::string upper = UpperName(name);
    if (fRoutines.count(upper) || fScriptCells.count(upper)) {
      SetError("Name " + name + " of " + where + " is defined twice",
               ErrorPosition{code.unitName, 0, 0});
      return false;
    }
    fScriptCells[upper] = ScriptCell{cell, type};
    fScriptKinds[upper] = kind;
    return true;
  };
  for (size_t i = 0; i < code.globals.size(); ++i)
    if (!exportCell(code.globals[i].name, &m.globals[i], GlobalKind::Variable,
                    code.globals[i].kind))
      return false;
  for (size_t i = 0; i < code.defines.size(); ++i)
    if (!exportCell(code.defines[i].name, &m.defines[i], GlobalKind::Define, TypeKind::Variant))
      return false;
  return true;
}

// Runs once all modules are registered, so that a module may use names from any other, whatever
// the loading order. It turns the names in the code into pointers to cells, classes and routines,
// and a name that cannot be resolved fails the load instead of the run.
bool Engine::LinkModule(LoadedModule& m) {
  const ModuleCode& code = m.code;
  ErrorPosition where{code.isProgram ? std::string() : code.unitName, 0, 0};
  m.sites.assign(code.sites.size(), ResolvedSite{});
  m.varArgs.clear();
  m.globalRefs.assign(code.globalRefs.size(), nullptr);
  m.globalTypes.assign(code.globalRefs.size(), TypeKind::Variant);
  m.classRefs.assign(code.classRefs.size(), nullptr);
  for (size_t i = 0; i < code.globalRefs.size(); ++i) {
    // Looked up as stored, so the module must hold its names in upper case. Script values come
    // before host ones and hide them.
    const std::string& name = code.globalRefs[i];
    auto script = fScriptCells.find(name);
    if (script != fScriptCells.end()) {
      m.globalRefs[i] = script->second.value;
      m.globalTypes[i] = script->second.type;
      continue;
    }
    m.globalRefs[i] = HostCell(name);
    if (!m.globalRefs[i]) {
      SetError("Unknown identifier: " + name, where);
      return false;
    }
  }
  for (size_t i = 0; i < code.classRefs.size(); ++i)
    if (!(m.classRefs[i] = FindClass(code.classRefs[i]))) {
      SetError("Unknown class: " + code.classRefs[i], where);
      return false;
    }
  for (const FunctionCode& f : code.functions)
    for (size_t pc = 0; pc < f.code.size(); ++pc) {
      const Instr& in = f.code[pc];
      where.line = static_cast<int>(f.lines[pc]);
      // Assignments are checked here, at load time: script variables and the two exception names
      // may be written, while defines, host constants and host objects may not.
      if (in.op == Op::SetGlobal) {
        const std::string& name = code.globalRefs[in.a];
        auto kind = fScriptKinds.find(name);
        bool writable = kind != fScriptKinds.end() ? kind->second == GlobalKind::Variable
                                                   : IsExceptionVariable(name);
        if (!writable) {
          SetError("Cannot assign to " + name, where);
          return false;
        }
        continue;
      }
      if (in.op != Op::Call && in.op != Op::LoadRoutine)
        continue;
      // The two operations keep the index of their call site in different operands.
      uint32_t index = in.op == Op::Call ? in.a : in.b;
      ResolvedSite& site = m.sites[index];
      const std::string& name = code.sites[index].name;
      auto routine = fRoutines.find(name);
      if (routine != fRoutines.end()) {
        const FunctionCode& callee = *routine->second->code;
        // Only calls of script routines must match the parameter count exactly. For a host
        // function another count is no error at this point; it just rules out the plain call
        // below.
        if (in.op == Op::Call && in.c != callee.params.size()) {
          SetError("Wrong number of parameters for " + callee.name + ": " + std::to_string(in.c) +
                       " given, " + std::to_string(callee.params.size()) + " expected",
                   where);
          return false;
        }
        site.script = routine->second;
        const std::vector<ArgRef>& args = code.sites[index].args;
        // Stays true only if each parameter with a definite kind gets an argument recorded with
        // that same kind; one missing or of another kind clears it. Parameters whose kind is Empty
        // ask for nothing.
        site.argsTyped = true;
        for (size_t i = 0; i < callee.params.size(); ++i) {
          ValueKind want = routine->second->paramKinds[i];
          if (want != ValueKind::Empty && (i >= args.size() || KindHeld(args[i].type) != want))
            site.argsTyped = false;
        }
        continue;
      }
      // A reference to a routine can name script routines only: for LoadRoutine the host is not
      // asked, and a host function's name ends in the error below.
      HostSymbol host = in.op == Op::Call ? FindHost(name) : HostSymbol{};
      if (host.kind == GlobalKind::HostFunction) {
        site.host = host.function;
        const Signature& sig = host.function->sig;
        site.plainHost = host.function->handler && !sig.isConstructor && in.op == Op::Call &&
                         in.c == sig.params.size();
        const std::vector<ArgRef>& args = code.sites[index].args;
        // The by-reference arguments of all sites share one vector, and a site keeps a start index
        // and a count, as pointers would not survive its growth. If the first site adds two
        // entries, the next one starts at 2.
        site.varArgsAt = static_cast<uint32_t>(m.varArgs.size());
        if (site.plainHost && sig.hasVarParams)
          for (size_t i = 0; i < sig.params.size() && i < args.size(); ++i)
            if (sig.params[i].byRef && args[i].kind != ArgRef::Kind::None)
              m.varArgs.push_back(VarArgument{static_cast<uint32_t>(i), args[i]});
        site.varArgsCount = static_cast<uint32_t>(m.varArgs.size()) - site.varArgsAt;
        continue;
      }
      SetError("Unknown routine: " + name, where);
      return false;
    }
  return true;
}

bool Engine::LoadUnit(std::string name, int depth) {
  if (depth > MaxUnitDepth) {
    SetError("Units include each other too deeply: " + name);
    return false;
  }
  std::string requested = UpperName(name);
  if (fLoadedUnits.count(requested))
    return true;
  // Marked before the unit is fetched, so a unit that leads back to itself finds its name here and
  // returns instead of recursing.
  fLoadedUnits[requested] = true;
  std::string code;
  if (OnGetILUnit) {
    try {
      OnGetILUnit(*this, name, code);
    } catch (std::exception& e) {
      SetError("Unit " + name + ": " + e.what(), ErrorPosition{name, 0, 0});
      return false;
    } catch (...) {
      SetError("Unit " + name + ": unknown error", ErrorPosition{name, 0, 0});
      return false;
    }
  }
  std::string key = UpperName(name);
  // When the name is different after the handler's call, it is marked too, and if it was marked
  // already the unit is not registered a second time.
  if (key != requested) {
    if (fLoadedUnits.count(key))
      return true;
    fLoadedUnits[key] = true;
  }
  if (code.empty())
    return true; // no such unit: its names must come from elsewhere
  auto module = std::make_unique<LoadedModule>();
  std::string error;
  if (!ReadModule(code, module->code, error)) {
    SetError("Unit " + name + ": " + error, ErrorPosition{name, 0, 0});
    return false;
  }
  if (module->code.unitName.empty())
    module->code.unitName = name;
  // Dependencies are loaded first and therefore stand earlier in fModules, which is the order in
  // which Run executes the main bodies.
  for (const std::string& dep : module->code.units)
    if (!LoadUnit(dep, depth + 1))
      return false;
  if (!RegisterModule(*module))
    return false;
  fModules.push_back(std::move(module));
  return true;
}

bool Engine::Load(std::string_view code) {
  try {
    return LoadProgram(code);
  } catch (std::exception& e) {
    // An exception can leave names registered that point into a module already destroyed, so the
    // tables are emptied before the error is set.
    Clear();
    SetError(e.what());
  } catch (...) {
    Clear();
    SetError("Unknown error while loading");
  }
  return false;
}

bool Engine::LoadProgram(std::string_view code) {
  // Clear does nothing during a run, so without this refusal the new modules would be added to
  // those of the running program.
  if (fVm->Active()) {
    SetError("A program cannot be loaded while the engine runs one");
    return false;
  }
  Clear();
  fError.clear();
  fErrorPos = {};
  auto module = std::make_unique<LoadedModule>();
  std::string error;
  if (!ReadModule(code, module->code, error)) {
    SetError(error);
    return false;
  }
  if (!module->code.isProgram) {
    SetError("The compiled code is a unit, not a program");
    return false;
  }
  bool ok = true;
  for (const std::string& unit : module->code.units)
    if (!(ok = LoadUnit(unit, 1)))
      break;
  // The program is appended after its units and so runs last. Linking waits until every module has
  // registered its names.
  if (ok && (ok = RegisterModule(*module)))
    fModules.push_back(std::move(module));
  for (size_t i = 0; ok && i < fModules.size(); ++i)
    ok = LinkModule(*fModules[i]);
  // A failed load leaves no program behind, not even the units that loaded well; the first error
  // is put back after the clearing.
  if (!ok) {
    std::string message = fError;
    ErrorPosition pos = fErrorPos;
    Clear();
    SetError(message, pos);
  }
  return ok;
}

bool Engine::Run() {
  if (fModules.empty()) {
    SetError("No program is loaded");
    return false;
  }
  fError.clear();
  fErrorPos = {};
  // Runs the main bodies in loading order and stops at the first that fails. Globals get their
  // starting values in RegisterModule and are not reset here, so a second Run begins with what the
  // first one left.
  for (auto& module : fModules)
    if (!fVm->Execute(&module->functions[0], {}, nullptr))
      return false;
  return true;
}

bool Engine::CallRoutine(RoutineRef routine, std::span<Value> args, Value* result) {
  if (!routine) {
    SetError("No routine to call");
    return false;
  }
  return fVm->Execute(routine.fn, args, result);
}

RoutineRef Engine::FindRoutine(std::string_view name) const {
  // The reference points into a loaded module, so it must not be used after Clear or another Load.
  auto it = fRoutines.find(UpperName(name));
  return RoutineRef{it == fRoutines.end() ? nullptr : it->second};
}

const std::string& Engine::RoutineName(RoutineRef routine) const {
  static const std::string None;
  return routine ? routine.fn->code->name : None;
}

GlobalKind Engine::FindGlobal(std::string_view name) const {
  std::string upper = UpperName(name);
  // The same precedence as in linking: script names, routines or values, hide host symbols.
  if (fRoutines.count(upper))
    return GlobalKind::Routine;
  auto kind = fScriptKinds.find(upper);
  if (kind != fScriptKinds.end())
    return kind->second;
  return FindHost(upper).kind;
}

Value Engine::GetValue(std::string_view name) const {
  std::string upper = UpperName(name);
  auto cell = fScriptCells.find(upper);
  if (cell != fScriptCells.end())
    return *cell->second.value;
  // A cell that already exists holds the current value. Without one the host symbol is read
  // directly and no cell is made, as this method is const. Routines, classes and unknown names all
  // give an empty value.
  auto host = fHostCells.find(upper);
  if (host != fHostCells.end())
    return *host->second;
  HostSymbol s = FindHost(upper);
  if (s.kind == GlobalKind::Constant)
    return s.constant->value.ToValue();
  if (s.kind == GlobalKind::Object)
    return Value::Object(s.object->instance, FindClass(s.object->className));
  return Value();
}

const Value& Engine::ShortText(std::string_view text) {
  // A result longer than one byte lives in a cache slot that a later call may overwrite with
  // another text, so the reference should be used or copied before the next call.
  assert(text.size() <= ShortTextBytes);
  if (text.size() == 1) {
    if (!fOneByteTexts)
      fOneByteTexts = std::make_unique<Value[]>(256);
    // The cast matters for bytes from 128 up, which would be negative indexes where char is
    // signed.
    Value& shared = fOneByteTexts[static_cast<unsigned char>(text[0])];
    if (shared.IsEmpty())
      shared = Value(text);
    return shared;
  }
  constexpr unsigned Bits = 8;
  // The length goes in first and the bytes follow, so "ab" gives 0x026162. Keys are distinct as
  // long as the length and the bytes fit in 64 bits, that is, up to seven bytes of text.
  uint64_t key = text.size();
  for (char c : text)
    key = (key << 8) | static_cast<unsigned char>(c);
  if (!fShortTexts)
    fShortTexts = std::make_unique<CachedText[]>(size_t{1} << Bits);
  // The multiplication spreads the key and its top 8 bits pick one of 256 slots. Two texts that
  // meet in a slot replace each other; the full key is compared, so neither is returned for the
  // other.
  CachedText& cached = fShortTexts[(key * 0x9E3779B97F4A7C15ull) >> (64 - Bits)];
  if (cached.key != key || cached.text.IsEmpty()) {
    cached.key = key;
    cached.text = Value(text);
  }
  return cached.text;
}

const ClassDef* Engine::StringListClass() const {
  return FindClass("TSTRINGLIST");
}

void* Engine::InstanceOf(const Value& value, std::string_view className) const {
  // Compares definitions by address, so the value's class or one of its ancestors must be the very
  // one that FindClass gives for the name. An unknown class name or a value without a class yields
  // null.
  const ClassDef* wanted = FindClass(className);
  int guard = 0;
  for (const ClassDef* c = value.Class(); c && wanted && guard < 64;
       c = FindClass(c->AncestorName()), ++guard)
    if (c == wanted)
      return value.Instance();
  return nullptr;
}

} // namespace qev::ext::script
