// The interpreter: one loop over the instructions of the current frame, frames on a fixed stack
// of slots (so a deep recursion ends in an error, never in a crash), try handlers and finally
// blocks kept beside the frames, and a stop flag read at every backward jump and call.
#include "extension/script/vm.h"

#include "extension/script/engine.h"
#include "extension/script/errors.h"
#include "extension/script/operations.h"
#include "extension/script/scripttext.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace qev::ext::script {

namespace {

constexpr size_t StackSlots = 1 << 16;
// Slots made ahead of need: the scratch values that member access and host calls use above the
// current frame always lie within this margin.
constexpr size_t StackMargin = 64;
constexpr size_t StackGrowth = 512;
constexpr size_t MaxFrames = 4000;
constexpr int MaxNesting = 64;

struct Terminated {};

// Writes a var parameter's final value back into the variable the caller passed; the parameter's
// slot is left empty.
void WriteBack(const ArgRef& r, Value& value, Value* callerBase, LoadedModule& module) {
  if (r.kind == ArgRef::Kind::Local)
    StoreAs(callerBase[r.index], std::move(value), r.type);
  else
    StoreAs(*module.globalRefs[r.index], std::move(value), module.globalTypes[r.index]);
}

// True when the arguments of a host call hold their parameters' declared types already.
bool ParamsHold(const Signature& sig, const Value* params) {
  const TypeKind* kinds = sig.paramKinds.data();
  for (size_t i = 0, n = sig.paramKinds.size(); i < n; ++i)
    if (!Holds(params[i], kinds[i]))
      return false;
  return true;
}

// The arguments of a host call as its parameters' declared types.
void ConvertParams(const Signature& sig, Value* params) {
  const TypeKind* kinds = sig.paramKinds.data();
  for (size_t i = 0, n = sig.paramKinds.size(); i < n; ++i)
    if (!Holds(params[i], kinds[i])) [[unlikely]]
      Convert(params[i], kinds[i]);
}

// A variable passed to a var parameter of a host routine lends its value for the call: with the
// variable's own reference dropped, the parameter holds the only one, so that a handler that
// changes a text or an array in place (Delete, Insert, SetLength) changes it without a copy. A
// global lends only to a handler that reads no script variable while it runs
// (Signature::globalsLend); for any other a global keeps its value, which the handler may read.
// True when the variable lent its value.
bool Lend(const ArgRef& r, const Value& param, Value* callerBase, LoadedModule& module,
          bool globals) {
  Value* variable = r.kind == ArgRef::Kind::Local               ? &callerBase[r.index]
                    : r.kind == ArgRef::Kind::Global && globals ? module.globalRefs[r.index]
                                                                : nullptr;
  if (!variable || !variable->SharesWith(param))
    return false;
  variable->SetEmpty();
  return true;
}

// Lends the variables of every var parameter; gives the parameters whose variables lent their
// values, one bit each (among the first 64).
uint64_t LendVariables(const Signature& sig, const SiteDef& site, Value* params, Value* callerBase,
                       LoadedModule& module) {
  uint64_t lent = 0;
  for (size_t i = 0, n = std::min<size_t>({sig.params.size(), site.args.size(), 64}); i < n; ++i)
    if (sig.params[i].byRef && Lend(site.args[i], params[i], callerBase, module, sig.globalsLend))
      lent |= uint64_t{1} << i;
  return lent;
}

void ReturnLent(uint64_t lent, const SiteDef& site, Value* params, Value* callerBase,
                LoadedModule& module) {
  for (size_t i = 0; lent; ++i, lent >>= 1)
    if (lent & 1)
      WriteBack(site.args[i], params[i], callerBase, module);
}

// Runs a handler while the variables of `lent` have lent their values to its parameters.
void RunLending(const Handler& handler, Call& call, uint64_t lent, const SiteDef& site,
                Value* params, Value* callerBase, LoadedModule& module) {
  if (!lent) {
    handler(call);
    return;
  }
  try {
    handler(call);
  } catch (...) {
    ReturnLent(lent, site, params, callerBase, module);
    throw;
  }
}

// Writes every var parameter of a host call back into the variable its argument named.
void WriteBackAll(const Signature& sig, const SiteDef& site, Value* params, Value* callerBase,
                  LoadedModule& module) {
  for (size_t i = 0, n = std::min(sig.params.size(), site.args.size()); i < n; ++i) {
    const ArgRef& r = site.args[i];
    if (sig.params[i].byRef && r.kind != ArgRef::Kind::None)
      WriteBack(r, params[i], callerBase, module);
  }
}

// Dropping the copies keeps a text's only reference in its variable, so appends stay in place.
void DropParams(Value* params, size_t n) {
  for (size_t i = 0; i < n; ++i)
    params[i].SetEmpty();
}

// True when `container` is an array and `index` an integer within its bounds; every other case
// takes the general way (conversions, errors, indexed properties).
QEV_SCRIPT_ALWAYS_INLINE inline bool InBounds(const Value& container, const Value& index) {
  return container.IsArray() && index.IsInt() &&
         static_cast<uint64_t>(index.RawInt()) < container.RawItems().size();
}

// The element that InBounds found.
QEV_SCRIPT_ALWAYS_INLINE inline Value& Element(const Value& container, const Value& index) {
  return container.RawItems()[static_cast<size_t>(index.RawInt())];
}

// The shared value of the character at a position (from 1) of a text known to be plain ASCII,
// where the character is the byte; null in every other case.
QEV_SCRIPT_ALWAYS_INLINE inline const Value* AsciiCharacter(const Value* shared, const Value& text,
                                                            const Value& index) {
  if (!text.IsString() || !index.IsInt() || !shared)
    return nullptr;
  const StringBox& box = text.RawBox();
  const auto at = static_cast<uint64_t>(index.RawInt()) - 1;
  if (box.Shape != TextShape::Ascii || at >= box.Size)
    return nullptr;
  const Value& character = shared[static_cast<unsigned char>(box.Data()[at])];
  return character.IsEmpty() ? nullptr : &character;
}

// The instruction at a jump target, which loading made a byte offset (engine.cpp).
inline const Instr* CodeAt(const Instr* code, uint32_t target) {
  return reinterpret_cast<const Instr*>(reinterpret_cast<const char*>(code) + target);
}
inline const Instr* CodeAt(const LoadedFunction& fn, uint32_t target) {
  return CodeAt(fn.start, target);
}

struct TopGuard {
  Value*& top;
  Value* saved;
  TopGuard(Value*& t, Value* now) : top(t), saved(t) { top = now; }
  ~TopGuard() { top = saved; }
};

} // namespace

Vm::Vm(Engine& engine) : fEngine(engine), fStop(engine.fTerminate) {}

Vm::~Vm() {
  for (Value* v = fStack.get(); v < fMade; ++v)
    v->~Value();
}

bool Vm::Reserve(Value* end) {
  if (end > fStackEnd || static_cast<size_t>(fStackEnd - end) < StackMargin)
    return false;
  if (end + StackMargin <= fMade)
    return true;
  Value* want = fMade + StackGrowth;
  if (want < end + StackMargin)
    want = end + StackMargin;
  if (want > fStackEnd)
    want = fStackEnd;
  for (; fMade < want; ++fMade)
    new (fMade) Value();
  return true;
}

[[noreturn]] void Vm::StopNow() {
  throw Terminated{};
}

void Vm::CheckStop() {
  if (fStop.load(std::memory_order_relaxed))
    throw Terminated{};
}

Value* Vm::ScratchAbove(const Frame& f) const {
  Value* frameTop = f.base + f.fn->code->slots;
  return frameTop > fTop ? frameTop : fTop;
}

Value Vm::DefaultOf(const ParamDef& p) {
  if (!p.hasDefault)
    throw ScriptError("Not enough actual parameters");
  if (p.defaultName.empty())
    return p.defaultValue.ToValue();
  Value* cell = fEngine.HostCell(p.defaultName);
  if (!cell)
    throw ScriptError("Unknown default value " + p.defaultName);
  return *cell;
}

void Vm::EnterScript(const LoadedFunction* fn, Value* window, uint32_t nargs, const SiteDef* site) {
  const FunctionCode& code = *fn->code;
  if (nargs != code.params.size())
    throw ScriptError((nargs < code.params.size() ? "Not enough" : "Too many") +
                      std::string(" actual parameters for ") + code.name);
  if (fFrames.size() >= MaxFrames)
    throw ScriptError("Stack overflow");
  Value* base = window + 1;
  if (!Reserve(base + code.slots))
    throw ScriptError("Stack overflow");
  CheckStop();
  for (size_t i = 0; i < code.params.size(); ++i)
    Convert(base[i], code.params[i].kind);
  fFrames.push_back(Frame{fn, code.code.data(), base, site});
}

void Vm::CallHost(const Signature& sig, const Handler& handler, const Value* self,
                  const ClassDef* cls, const std::string& name, Value* params, uint32_t nargs,
                  Value& result, const SiteDef* site, Value* callerBase, LoadedModule* module) {
  size_t n = sig.params.size();
  if (nargs > n)
    throw ScriptError("Too many actual parameters for " + sig.name);
  if (params + n + StackMargin > fMade && !Reserve(params + n))
    throw ScriptError("Stack overflow");
  for (size_t i = nargs; i < n; ++i) {
    if (!sig.params[i].hasDefault)
      throw ScriptError("Not enough actual parameters for " + sig.name);
    params[i] = DefaultOf(sig.params[i]);
  }
  bool converted = true;
  try {
    ConvertParams(sig, params);
  } catch (const std::exception& error) {
    if (sig.errorPrefix.empty() || !fEngine.OnHostError)
      throw;
    converted = false;
    fEngine.OnHostError(sig.errorPrefix + name, error.what());
  }
  result.SetEmpty();
  const bool writesBack = site && sig.hasVarParams;
  if (handler && converted) {
    TopGuard guard(fTop, params + n);
    Call call{fEngine, self ? self->Instance() : nullptr, cls, name, std::span<Value>(params, n),
              result,  self && self->IsManaged()};
    if (writesBack)
      RunLending(handler, call, LendVariables(sig, *site, params, callerBase, *module), *site,
                 params, callerBase, *module);
    else
      handler(call);
  }
  if (sig.isFunction && !sig.isConstructor && !Holds(result, sig.resultKind))
    Convert(result, sig.resultKind);
  if (writesBack)
    WriteBackAll(sig, *site, params, callerBase, *module);
  DropParams(params, n);
}

void Vm::CallPlainHost(const FunctionDef& host, Value* params, uint32_t count, Value& result) {
  result.SetEmpty();
  {
    TopGuard guard(fTop, params + count);
    Call call{fEngine, nullptr, nullptr, host.upperName, std::span<Value>(params, count),
              result,  false};
    host.handler(call);
  }
  if (host.sig.isFunction && !Holds(result, host.sig.resultKind))
    Convert(result, host.sig.resultKind);
  DropParams(params, count);
}

void Vm::CallPlainHostWritingBack(const ResolvedSite& site, Value* params, uint32_t count,
                                  Value& result, const SiteDef& def, Value* callerBase,
                                  LoadedModule& module) {
  const FunctionDef& host = *site.host;
  const std::span<const VarArgument> vars(module.varArgs.data() + site.varArgsAt,
                                          site.varArgsCount);
  result.SetEmpty();
  {
    TopGuard guard(fTop, params + count);
    Call call{fEngine, nullptr, nullptr, host.upperName, std::span<Value>(params, count),
              result,  false};
    uint64_t lent = 0;
    for (const VarArgument& v : vars)
      if (v.param < 64 && Lend(v.ref, params[v.param], callerBase, module, host.sig.globalsLend))
        lent |= uint64_t{1} << v.param;
    RunLending(host.handler, call, lent, def, params, callerBase, module);
  }
  if (host.sig.isFunction && !Holds(result, host.sig.resultKind))
    Convert(result, host.sig.resultKind);
  for (const VarArgument& v : vars)
    WriteBack(v.ref, params[v.param], callerBase, module);
  DropParams(params, count);
}

void Vm::CallHostRoutine(const ResolvedSite& site, const SiteDef& def, Value* window,
                         uint32_t count, Value* callerBase, LoadedModule& module) {
  const FunctionDef& host = *site.host;
  Value* params = window + 1;
  if (site.plainHost && ParamsHold(host.sig, params)) [[likely]] {
    if (!host.sig.hasVarParams)
      CallPlainHost(host, params, count, window[0]);
    else
      CallPlainHostWritingBack(site, params, count, window[0], def, callerBase, module);
    return;
  }
  CallHost(host.sig, host.handler, nullptr, nullptr, host.upperName, params, count, window[0], &def,
           callerBase, &module);
}

const MemberDef* Vm::Member(ResolvedSite& site, const SiteDef& def, const Value& object) {
  const ClassDef* cls = object.Class();
  if (!cls) {
    if (object.IsInt() && object.RawInt() == 0)
      throw ScriptError("Object is nil (member " + def.name + ")");
    throw ScriptError("Not an object (member " + def.name + ")");
  }
  if (site.cls == cls)
    return site.member;
  const MemberDef* m = nullptr;
  if (def.name.empty()) {
    m = fEngine.FindDefaultProperty(cls);
  } else {
    m = fEngine.FindMember(cls, def.name);
  }
  if (!m)
    throw ScriptError(def.name.empty() ? "Class " + cls->Name() + " has no default property"
                                       : "Unknown member " + def.name + " of " + cls->Name());
  site.cls = cls;
  site.member = m;
  return m;
}

void Vm::GetMember(Value& dest, const Value& object, ResolvedSite& site, const SiteDef& def,
                   Value* scratch) {
  Value self = object;
  const MemberDef* m = Member(site, def, self);
  switch (m->kind) {
  case MemberKind::Property: {
    Value result;
    if (m->getter) {
      TopGuard guard(fTop, scratch);
      Call call{fEngine, self.Instance(), m->owner, m->upperName, {}, result, self.IsManaged()};
      m->getter(call);
    }
    dest = std::move(result);
    return;
  }
  case MemberKind::Method:
  case MemberKind::Constructor: {
    Value result;
    CallHost(m->sig, m->handler, m->kind == MemberKind::Constructor ? nullptr : &self,
             m->kind == MemberKind::Constructor ? self.Class() : m->owner, m->upperName, scratch, 0,
             result, nullptr, nullptr, nullptr);
    dest = std::move(result);
    return;
  }
  case MemberKind::IndexedProperty:
    throw ScriptError("Index expected for " + m->upperName);
  case MemberKind::Event:
    dest = Value();
    return;
  }
}

// Reads (".GET") or writes (".SET", the value after the indexes) an indexed property.
Value Vm::CallIndexed(const Value& self, const MemberDef* m, const char* suffix, Value* params,
                      uint32_t indexes) {
  if (m->kind != MemberKind::IndexedProperty)
    throw ScriptError(m->upperName + " is not an indexed property");
  if (m->indexTypes.size() != indexes)
    throw ScriptError("Wrong number of indexes for " + m->upperName);
  bool write = suffix[1] == 'S';
  if (write && m->readOnly)
    throw ScriptError("Property " + m->upperName + " is read-only");
  std::string name = m->upperName + suffix;
  size_t count = indexes + (write ? 1 : 0);
  Value result;
  TopGuard guard(fTop, params + count);
  Call call{fEngine, self.Instance(), m->owner, name, std::span<Value>(params, count),
            result,  self.IsManaged()};
  if (m->handler)
    m->handler(call);
  return result;
}

Value Vm::IndexValue(const Value& container, const Value& index, Value* scratch) {
  if (container.IsArray()) {
    int64_t i = index.ToInt();
    const auto& items = container.Items();
    if (i < 0 || static_cast<uint64_t>(i) >= items.size())
      throw ScriptError("Index out of bounds (" + std::to_string(i) + ")");
    return items[static_cast<size_t>(i)];
  }
  if (container.IsString()) {
    Value character;
    LoadCharacter(character, container, index.ToInt());
    return character;
  }
  if (container.IsObject()) {
    SiteDef def;
    ResolvedSite site;
    const MemberDef* m = Member(site, def, container);
    scratch[0] = index;
    Value result = CallIndexed(container, m, ".GET", scratch, 1);
    scratch[0] = Value();
    return result;
  }
  throw ScriptError("This value cannot be indexed");
}

void Vm::LoadCharacter(Value& dest, const Value& text, int64_t index) {
  std::string_view character;
  if (!CharAtPosition(text.RawBox(), index, character))
    throw ScriptError("Index out of bounds (" + std::to_string(index) + ")");
  // The character views the text, which dest may hold: the shared value is found first.
  const Value& shared = fEngine.ShortText(character);
  dest = shared;
}

void Vm::StoreIndex(Value& container, const Value& index, const Value& value, Value* scratch) {
  if (container.IsArray()) {
    int64_t i = index.ToInt();
    auto& items = container.MutableItems();
    if (i < 0 || static_cast<uint64_t>(i) >= items.size())
      throw ScriptError("Index out of bounds (" + std::to_string(i) + ")");
    items[static_cast<size_t>(i)] = value;
    return;
  }
  if (container.IsObject()) {
    SiteDef def;
    ResolvedSite site;
    Value self = container;
    const MemberDef* m = Member(site, def, self);
    scratch[0] = index;
    scratch[1] = value;
    CallIndexed(self, m, ".SET", scratch, 1);
    scratch[0] = Value();
    scratch[1] = Value();
    return;
  }
  throw ScriptError("This value cannot be indexed");
}

void Vm::SetMember(const Value& object, ResolvedSite& site, const SiteDef& def, const Value& value,
                   Value* scratch) {
  Value self = object;
  const MemberDef* m = Member(site, def, self);
  Value ignored;
  if (m->kind == MemberKind::Property) {
    if (!m->setter)
      throw ScriptError("Property " + m->upperName + " is read-only");
    scratch[0] = value;
    TopGuard guard(fTop, scratch + 1);
    Call call{fEngine, self.Instance(), m->owner, m->upperName, std::span<Value>(scratch, 1),
              ignored, self.IsManaged()};
    m->setter(call);
    scratch[0] = Value();
    return;
  }
  if (m->kind != MemberKind::Event)
    throw ScriptError("Cannot assign to " + m->upperName);
  // An event gets the routine's name as text; nil arrives as "0".
  scratch[0] = Value(value.ToString());
  std::string name = m->upperName + ".SET";
  TopGuard guard(fTop, scratch + 1);
  Call call{fEngine, self.Instance(), m->owner, name, std::span<Value>(scratch, 1),
            ignored, self.IsManaged()};
  if (m->handler)
    m->handler(call);
  scratch[0] = Value();
}

void Vm::GetMemberIndexed(Value* window, uint32_t count, ResolvedSite& site, const SiteDef& def,
                          Value* scratch) {
  Value self = window[0];
  const MemberDef* m = Member(site, def, self);
  if (m->kind == MemberKind::IndexedProperty) {
    window[0] = CallIndexed(self, m, ".GET", window + 1, count);
    return;
  }
  if (count != 1)
    throw ScriptError(m->upperName + " is not an indexed property");
  Value container;
  GetMember(container, self, site, def, scratch);
  window[0] = IndexValue(container, window[1], scratch);
}

void Vm::SetMemberIndexed(Value* window, uint32_t count, ResolvedSite& site, const SiteDef& def,
                          Value* scratch) {
  Value self = window[0];
  const MemberDef* m = Member(site, def, self);
  if (m->kind == MemberKind::IndexedProperty) {
    CallIndexed(self, m, ".SET", window + 1, count);
    return;
  }
  if (count != 1)
    throw ScriptError(m->upperName + " is not an indexed property");
  Value container;
  GetMember(container, self, site, def, scratch);
  StoreIndex(container, window[1], window[2], scratch);
}

void Vm::CallMember(Value* R, const Instr& in, LoadedModule* M, Value* scratch) {
  Value self = R[in.b];
  const SiteDef& def = M->code.sites[in.a];
  const MemberDef* m = Member(M->sites[in.a], def, self);
  if (m->kind == MemberKind::Method || m->kind == MemberKind::Constructor) {
    bool ctor = m->kind == MemberKind::Constructor;
    CallHost(m->sig, m->handler, ctor ? nullptr : &self, ctor ? self.Class() : m->owner,
             m->upperName, R + in.b + 1, in.c, R[in.b], &def, R, M);
    return;
  }
  if (m->kind == MemberKind::Property && in.c == 0) {
    GetMember(R[in.b], self, M->sites[in.a], def, scratch);
    return;
  }
  throw ScriptError(m->upperName + " is not a method");
}

// The end of a finally block carries on with what entered it: an error, a return or a jump.
bool Vm::FinishFinally(size_t boundary) {
  Pending p = std::move(fPending.back());
  fPending.pop_back();
  switch (p.kind) {
  case PendingKind::Error:
    throw ScriptError(p.message);
  case PendingKind::Return:
    return Return(std::move(p.value), boundary);
  case PendingKind::Jump:
    LeaveTry(p.target, p.remaining);
    return false;
  case PendingKind::None:
    break;
  }
  return false;
}

bool Vm::Return(Value value, size_t boundary) {
  size_t frame = fFrames.size() - 1;
  while (!fPending.empty() && fPending.back().frame == frame)
    fPending.pop_back();
  while (!fHandlers.empty() && fHandlers.back().frame == frame) {
    TryHandler h = fHandlers.back();
    fHandlers.pop_back();
    if (h.isFinally) {
      fPending.push_back(Pending{frame, PendingKind::Return, std::move(value), {}, 0, 0});
      fFrames.back().pc = CodeAt(*fFrames.back().fn, h.target);
      return false;
    }
  }
  Frame callee = fFrames.back();
  const FunctionCode& code = *callee.fn->code;
  if (code.returnsValue)
    Convert(value, code.result);
  fFrames.pop_back();
  if (callee.site && !callee.site->args.empty() && fFrames.size() > boundary) {
    Frame& caller = fFrames.back();
    for (size_t i = 0; i < code.params.size() && i < callee.site->args.size(); ++i) {
      const ArgRef& r = callee.site->args[i];
      if (!code.params[i].byRef || r.kind == ArgRef::Kind::None)
        continue;
      WriteBack(r, callee.base[i], caller.base, *caller.fn->module);
    }
  }
  callee.base[-1] = std::move(value);
  return fFrames.size() <= boundary;
}

void Vm::LeaveTry(uint32_t target, uint32_t count) {
  Frame& f = fFrames.back();
  size_t frame = fFrames.size() - 1;
  for (uint32_t k = 0; k < count; ++k) {
    if (fHandlers.empty() || fHandlers.back().frame != frame)
      throw ScriptError("Invalid code: no try block to leave");
    TryHandler h = fHandlers.back();
    fHandlers.pop_back();
    if (h.isFinally) {
      fPending.push_back(Pending{frame, PendingKind::Jump, {}, {}, target, count - k - 1});
      f.pc = CodeAt(*f.fn, h.target);
      return;
    }
  }
  f.pc = CodeAt(*f.fn, target);
}

bool Vm::HandleError(const std::string& message, size_t boundary, size_t handlerBase) {
  if (!fErrorPlaced && !fFrames.empty()) {
    const Frame& f = fFrames.back();
    const FunctionCode& code = *f.fn->code;
    size_t at = static_cast<size_t>(f.pc - code.code.data());
    ErrorPosition pos;
    pos.unit = f.fn->module->code.isProgram ? std::string() : f.fn->module->code.unitName;
    pos.line = at > 0 && at <= code.lines.size() ? static_cast<int>(code.lines[at - 1]) : 0;
    fEngine.fErrorPos = pos;
    fErrorPlaced = true;
  }
  if (fHandlers.size() <= handlerBase)
    return false;
  TryHandler h = fHandlers.back();
  fHandlers.pop_back();
  if (h.frame < boundary)
    return false;
  while (fFrames.size() - 1 > h.frame)
    fFrames.pop_back();
  while (!fPending.empty() && fPending.back().frame > h.frame)
    fPending.pop_back();
  if (Value* cell = fEngine.HostCell("EXCEPTIONMESSAGE"))
    *cell = Value(message);
  if (Value* cell = fEngine.HostCell("EXCEPTIONCLASSNAME"))
    *cell = Value("Exception");
  Frame& f = fFrames.back();
  f.pc = CodeAt(*f.fn, h.target);
  if (h.isFinally)
    fPending.push_back(Pending{h.frame, PendingKind::Error, {}, message, 0, 0});
  fErrorPlaced = false;
  return true;
}

bool Vm::Execute(const LoadedFunction* fn, std::span<Value> args, Value* result) {
  if (!fStack) {
    fStack.reset(static_cast<Value*>(::operator new(StackSlots * sizeof(Value))));
    fStackEnd = fStack.get() + StackSlots;
    fMade = fStack.get();
    fTop = fStack.get();
    fFrames.reserve(MaxFrames + 1);
  }
  if (fNesting >= MaxNesting) {
    fEngine.SetError("Script calls nested too deeply");
    return false;
  }
  const FunctionCode& code = *fn->code;
  if (args.size() != code.params.size()) {
    fEngine.SetError("Wrong number of parameters for " + code.name);
    return false;
  }
  Value* window = fTop;
  Value* base = window + 1;
  if (fFrames.size() >= MaxFrames || !Reserve(base + code.slots)) {
    fEngine.SetError("Stack overflow");
    return false;
  }
  bool outermost = fNesting == 0;
  if (outermost) {
    fEngine.fTerminate.store(false, std::memory_order_relaxed);
    fEngine.fRunning.store(true, std::memory_order_relaxed);
  }
  ++fNesting;
  size_t boundary = fFrames.size();
  size_t handlerBase = fHandlers.size();
  size_t pendingBase = fPending.size();
  Value* savedTop = fTop;
  for (size_t i = 0; i < args.size(); ++i) {
    base[i] = args[i];
    Convert(base[i], code.params[i].kind);
  }
  fFrames.push_back(Frame{fn, code.code.data(), base, nullptr});
  bool ok = true;
  std::string message;
  fErrorPlaced = false;
  for (;;) {
    bool failed = false;
    bool terminated = false;
    try {
      Loop(boundary);
      break;
    } catch (Terminated&) {
      failed = terminated = true;
      message = "Terminated";
    } catch (std::exception& e) {
      failed = true;
      message = e.what();
    } catch (...) {
      failed = true;
      message = "Unknown error in a host call";
    }
    if (failed && !terminated && HandleError(message, boundary, handlerBase))
      continue;
    if (failed && terminated)
      HandleError(message, boundary, fHandlers.size());
    ok = false;
    break;
  }
  if (!ok) {
    fFrames.resize(boundary);
    fHandlers.resize(handlerBase);
    fPending.resize(pendingBase);
    ErrorPosition pos = fEngine.fErrorPos;
    fEngine.SetError(message, pos);
  } else {
    for (size_t i = 0; i < args.size(); ++i)
      args[i] = base[i];
    if (result)
      *result = window[0];
  }
  for (Value* v = window; v < base + code.slots; ++v)
    *v = Value();
  fTop = savedTop;
  --fNesting;
  if (outermost)
    fEngine.fRunning.store(false, std::memory_order_relaxed);
  return ok;
}

// Dispatch through a table of labels where the compiler offers it (each instruction then jumps
// straight to the next one's code), through a switch elsewhere.
#if defined(__GNUC__) || defined(__clang__)
#define QEV_LABEL(name, a, b, c) &&L_##name,
// The table's address is made opaque to the compiler, which then keeps it at hand instead of
// computing it again before every jump.
#define DISPATCH_START                                                                             \
  static void* const Labels[] = {QEV_SCRIPT_OPCODES(QEV_LABEL) && L_Count};                        \
  void* const* labels = Labels;                                                                    \
  asm("" : "+r"(labels));                                                                          \
  NEXT;
#define DISPATCH_END
#define CASE(name) L_##name:
#define NEXT goto* labels[static_cast<size_t>((pc++)->op)]
#else
#define DISPATCH_START                                                                             \
  for (;;) {                                                                                       \
    switch ((pc++)->op) {
#define DISPATCH_END                                                                               \
  }                                                                                                \
  }
#define CASE(name) case Op::name:
#define NEXT continue
#endif

void Vm::Loop(size_t boundary) {
  Frame* fr;
  const Instr* code;
  const Instr* pc;
  Value* R;
  LoadedModule* M;
#define RELOAD()                                                                                   \
  do {                                                                                             \
    fr = &fFrames.back();                                                                          \
    code = fr->fn->start;                                                                          \
    pc = fr->pc;                                                                                   \
    R = fr->base;                                                                                  \
    M = fr->fn->module;                                                                            \
  } while (0)
  RELOAD();
#define JUMP(target)                                                                               \
  do {                                                                                             \
    const Instr* to_ = CodeAt(code, target);                                                       \
    if (to_ < pc && fStop.load(std::memory_order_relaxed)) [[unlikely]] {                          \
      fr->pc = pc;                                                                                 \
      StopNow();                                                                                   \
    }                                                                                              \
    pc = to_;                                                                                      \
  } while (0)
  // The instruction being run is the one before the next; a handler reads its operands before it
  // moves the next one on (a skip, a jump).
#define ip (pc - 1)
  const Value* container = nullptr;
  // Whatever may raise an error first records where the frame is (SAVE), so that the error's
  // position and the try handlers see the right instruction; the hot integer instructions cannot
  // fail and skip it.
#define SAVE() fr->pc = pc
  // The slot operands of the moves, loads, element accesses and plain integer and double
  // instructions are byte offsets into the frame (loading scaled them, see ScaleSlotOperands):
  // one shift less for each.
#define SLOT(offset) (*reinterpret_cast<Value*>(reinterpret_cast<char*>(R) + (offset)))
  DISPATCH_START
  CASE(Nop) NEXT;
  CASE(Move) {
    SLOT(ip->a) = SLOT(ip->b);
    NEXT;
  }
  CASE(LoadK) {
    // A loop loads the same constant into the same slot on every turn: a text's count is then
    // left as it is, instead of raised and dropped again.
    const Value& k = M->consts[ip->b];
    if (!SLOT(ip->a).SameBits(k))
      SLOT(ip->a) = k;
    NEXT;
  }
  CASE(LoadInt) {
    SLOT(ip->a).SetInt(static_cast<int32_t>(ip->b));
    NEXT;
  }
  CASE(LoadEmpty) {
    SLOT(ip->a) = Value();
    NEXT;
  }
  CASE(LoadBool) {
    SLOT(ip->a).SetBool(ip->b != 0);
    NEXT;
  }
  CASE(GetGlobal) {
    R[ip->a] = *M->globalRefs[ip->b];
    NEXT;
  }
  CASE(SetGlobal) {
    const TypeKind type = M->globalTypes[ip->a];
    if (R[ip->b].Kind() == KindHeld(type) || type == TypeKind::Variant) {
      *M->globalRefs[ip->a] = R[ip->b];
      NEXT;
    }
    SAVE();
    StoreAs(*M->globalRefs[ip->a], R[ip->b], type);
    NEXT;
  }
  // Operands of no declared type are integers most of the time (array elements, variants): those
  // take the short way here, everything else the full rules.
#define INTEGERS_FAST(expr)                                                                        \
  if (R[ip->b].IsInt() && R[ip->c].IsInt()) {                                                      \
    int64_t x = R[ip->b].RawInt(), y = R[ip->c].RawInt();                                          \
    R[ip->a].SetInt(expr);                                                                         \
    NEXT;                                                                                          \
  }
#define VARIANT_INT(name, expr)                                                                    \
  CASE(name) {                                                                                     \
    INTEGERS_FAST(expr)                                                                            \
    goto slow_##name;                                                                              \
  }
  // Numbers with a double among them, the same way.
#define VARIANT_NUMBER(name, expr, real)                                                           \
  CASE(name) {                                                                                     \
    INTEGERS_FAST(expr)                                                                            \
    if (IsNumber(R[ip->b]) && IsNumber(R[ip->c])) {                                                \
      const double x = AsDouble(R[ip->b]), y = AsDouble(R[ip->c]);                                 \
      R[ip->a].SetDouble(real);                                                                    \
      NEXT;                                                                                        \
    }                                                                                              \
    goto slow_arith;                                                                               \
  }
  // The same, when the next instruction (Conv) makes the result an integer: an integer result
  // skips it.
#define TO_INT(name, general, expr)                                                                \
  CASE(name) {                                                                                     \
    if (R[ip->b].IsInt() && R[ip->c].IsInt()) {                                                    \
      int64_t x = R[ip->b].RawInt(), y = R[ip->c].RawInt();                                        \
      R[ip->a].SetInt(expr);                                                                       \
      ++pc;                                                                                        \
      NEXT;                                                                                        \
    }                                                                                              \
    SAVE();                                                                                        \
    Arith(general, R[ip->a], R[ip->b], R[ip->c]);                                                  \
    NEXT;                                                                                          \
  }
  TO_INT(AddToInt, Op::Add, WrapAdd(x, y))
  TO_INT(SubToInt, Op::Sub, WrapSub(x, y))
  TO_INT(MulToInt, Op::Mul, WrapMul(x, y))
#undef TO_INT
  VARIANT_NUMBER(Add, WrapAdd(x, y), x + y)
  VARIANT_NUMBER(Sub, WrapSub(x, y), x - y)
  VARIANT_NUMBER(Mul, WrapMul(x, y), x * y)
  VARIANT_INT(BAnd, x & y)
  VARIANT_INT(BOr, x | y)
  VARIANT_INT(BXor, x ^ y)
#undef VARIANT_INT
#undef VARIANT_NUMBER
#undef INTEGERS_FAST
  // Integer division and remainder but by 0 and -1, whose error and overflow rule live in Arith.
  CASE(Div) {
    if (R[ip->b].IsInt() && R[ip->c].IsInt()) {
      if (static_cast<uint64_t>(R[ip->c].RawInt()) + 1 <= 1)
        goto slow_arith;
      R[ip->a].SetInt(R[ip->b].RawInt() / R[ip->c].RawInt());
      NEXT;
    }
    if (IsNumber(R[ip->b]) && IsNumber(R[ip->c])) {
      R[ip->a].SetDouble(AsDouble(R[ip->b]) / AsDouble(R[ip->c]));
      NEXT;
    }
    goto slow_arith;
  }
  CASE(Mod) {
    if (R[ip->b].IsInt() && R[ip->c].IsInt() && static_cast<uint64_t>(R[ip->c].RawInt()) + 1 > 1) {
      R[ip->a].SetInt(R[ip->b].RawInt() % R[ip->c].RawInt());
      NEXT;
    }
  slow_arith:
    SAVE();
    Arith(ip->op, R[ip->a], R[ip->b], R[ip->c]);
    NEXT;
  }
slow_BAnd:
slow_BOr:
slow_BXor:
  CASE(Shl) CASE(Shr) {
    SAVE();
    Bitwise(ip->op, R[ip->a], R[ip->b], R[ip->c]);
    NEXT;
  }
  CASE(Eq) CASE(Ne) CASE(Lt) CASE(Le) CASE(Gt) CASE(Ge) {
    SAVE();
    R[ip->a].SetBool(
        Relation(static_cast<int>(ip->op) - static_cast<int>(Op::Eq), R[ip->b], R[ip->c]));
    NEXT;
  }
  CASE(AddII) {
    SLOT(ip->a).SetInt(WrapAdd(SLOT(ip->b).RawInt(), SLOT(ip->c).RawInt()));
    NEXT;
  }
  CASE(SubII) {
    SLOT(ip->a).SetInt(WrapSub(SLOT(ip->b).RawInt(), SLOT(ip->c).RawInt()));
    NEXT;
  }
  CASE(MulII) {
    SLOT(ip->a).SetInt(WrapMul(SLOT(ip->b).RawInt(), SLOT(ip->c).RawInt()));
    NEXT;
  }
  // Dividing by 0 and by -1 takes the checked way (an error; the overflow rule).
#define INT_DIVISION(name, general, operation)                                                     \
  CASE(name) {                                                                                     \
    const int64_t y = SLOT(ip->c).RawInt();                                                        \
    if (static_cast<uint64_t>(y) + 1 <= 1) [[unlikely]] {                                          \
      SAVE();                                                                                      \
      Arith(general, SLOT(ip->a), SLOT(ip->b), SLOT(ip->c));                                       \
      NEXT;                                                                                        \
    }                                                                                              \
    SLOT(ip->a).SetInt(SLOT(ip->b).RawInt() operation y);                                          \
    NEXT;                                                                                          \
  }
  INT_DIVISION(DivII, Op::Div, /)
  INT_DIVISION(ModII, Op::Mod, %)
#undef INT_DIVISION
  CASE(AddIK) {
    SLOT(ip->a).SetInt(WrapAdd(SLOT(ip->b).RawInt(), static_cast<int32_t>(ip->c)));
    NEXT;
  }
  CASE(MulIK) {
    SLOT(ip->a).SetInt(WrapMul(SLOT(ip->b).RawInt(), static_cast<int32_t>(ip->c)));
    NEXT;
  }
  CASE(BAndIK) {
    SLOT(ip->a).SetInt(SLOT(ip->b).RawInt() & static_cast<int32_t>(ip->c));
    NEXT;
  }
  // Loading refuses the divisors 0 and -1, so these cannot fail.
  CASE(DivIK) {
    SLOT(ip->a).SetInt(SLOT(ip->b).RawInt() / static_cast<int32_t>(ip->c));
    NEXT;
  }
  CASE(ModIK) {
    SLOT(ip->a).SetInt(SLOT(ip->b).RawInt() % static_cast<int32_t>(ip->c));
    NEXT;
  }
  CASE(AddDD) {
    SLOT(ip->a).SetDouble(SLOT(ip->b).RawDouble() + SLOT(ip->c).RawDouble());
    NEXT;
  }
  CASE(SubDD) {
    SLOT(ip->a).SetDouble(SLOT(ip->b).RawDouble() - SLOT(ip->c).RawDouble());
    NEXT;
  }
  CASE(MulDD) {
    SLOT(ip->a).SetDouble(SLOT(ip->b).RawDouble() * SLOT(ip->c).RawDouble());
    NEXT;
  }
  CASE(DivDD) {
    SLOT(ip->a).SetDouble(SLOT(ip->b).RawDouble() / SLOT(ip->c).RawDouble());
    NEXT;
  }
  CASE(Neg) {
    if (R[ip->b].IsInt()) {
      R[ip->a].SetInt(WrapSub(0, R[ip->b].RawInt()));
      NEXT;
    }
    if (R[ip->b].Kind() == ValueKind::Double) {
      R[ip->a].SetDouble(-R[ip->b].RawDouble());
      NEXT;
    }
    SAVE();
    // Inner blocks end the life of values before the next dispatch jumps away.
    {
      Value n = Numeric(R[ip->b]);
      if (n.IsInt())
        R[ip->a].SetInt(WrapSub(0, n.RawInt()));
      else
        R[ip->a].SetDouble(-n.RawDouble());
    }
    NEXT;
  }
  CASE(Not) {
    SAVE();
    R[ip->a].SetBool(!R[ip->b].ToBool());
    NEXT;
  }
  CASE(BNot) {
    SAVE();
    R[ip->a].SetInt(~Numeric(R[ip->b]).ToInt());
    NEXT;
  }
  CASE(Conv) {
    if (R[ip->a].Kind() == KindHeld(static_cast<TypeKind>(ip->b)))
      NEXT;
    if (R[ip->a].IsInt() && static_cast<TypeKind>(ip->b) == TypeKind::Double) {
      R[ip->a].SetDouble(static_cast<double>(R[ip->a].RawInt()));
      NEXT;
    }
    SAVE();
    Convert(R[ip->a], static_cast<TypeKind>(ip->b));
    NEXT;
  }
  CASE(Jmp) {
    JUMP(ip->a);
    NEXT;
  }
  CASE(JmpIf) {
    const Value& v = SLOT(ip->a);
    if (v.Kind() != ValueKind::Bool)
      SAVE();
    if (v.Kind() == ValueKind::Bool ? v.RawBool() : v.ToBool())
      JUMP(ip->b);
    NEXT;
  }
  CASE(JmpIfNot) {
    const Value& v = SLOT(ip->a);
    if (v.Kind() != ValueKind::Bool)
      SAVE();
    if (!(v.Kind() == ValueKind::Bool ? v.RawBool() : v.ToBool()))
      JUMP(ip->b);
    NEXT;
  }
#define VARIANT_INT_JUMP(name, rel)                                                                \
  CASE(name) {                                                                                     \
    if (R[ip->b].IsInt() && R[ip->c].IsInt()) {                                                    \
      if (R[ip->b].RawInt() rel R[ip->c].RawInt())                                                 \
        JUMP(ip->a);                                                                               \
      NEXT;                                                                                        \
    }                                                                                              \
    goto slow_relation_jump;                                                                       \
  }
  // Equality of texts is as common as that of integers (a character against letters): both take
  // the short way.
#define VARIANT_EQUALITY_JUMP(name, equal)                                                         \
  CASE(name) {                                                                                     \
    const Value& x = R[ip->b];                                                                     \
    const Value& y = R[ip->c];                                                                     \
    if (x.IsInt() && y.IsInt()) {                                                                  \
      if ((x.RawInt() == y.RawInt()) == (equal))                                                   \
        JUMP(ip->a);                                                                               \
      NEXT;                                                                                        \
    }                                                                                              \
    if (x.IsString() && y.IsString()) {                                                            \
      if (TextsEqual(x, y) == (equal))                                                             \
        JUMP(ip->a);                                                                               \
      NEXT;                                                                                        \
    }                                                                                              \
    goto slow_relation_jump;                                                                       \
  }
  VARIANT_EQUALITY_JUMP(JEq, true)
  VARIANT_EQUALITY_JUMP(JNe, false)
#undef VARIANT_EQUALITY_JUMP
  VARIANT_INT_JUMP(JLt, <)
  VARIANT_INT_JUMP(JLe, <=)
  VARIANT_INT_JUMP(JGt, >)
  VARIANT_INT_JUMP(JGe, >=)
#undef VARIANT_INT_JUMP
slow_relation_jump : {
  if (IsNumber(R[ip->b]) && IsNumber(R[ip->c])) {
    const double x = AsDouble(R[ip->b]), y = AsDouble(R[ip->c]);
    if (DoubleRelation(static_cast<int>(ip->op) - static_cast<int>(Op::JEq), x, y))
      JUMP(ip->a);
    NEXT;
  }
  SAVE();
  if (Relation(static_cast<int>(ip->op) - static_cast<int>(Op::JEq), R[ip->b], R[ip->c]))
    JUMP(ip->a);
  NEXT;
}
// Against a slot or a constant (loading checked that it is a double).
#define CONSTANT_DOUBLE (M->consts[ip->c].RawDouble())
#define DOUBLE_JUMP(name, test, right)                                                             \
  CASE(name) {                                                                                     \
    const double x = SLOT(ip->b).RawDouble(), y = (right);                                         \
    if (test)                                                                                      \
      JUMP(ip->a);                                                                                 \
    NEXT;                                                                                          \
  }
#define DOUBLE_JUMPS(suffix, right)                                                                \
  DOUBLE_JUMP(JEq##suffix, x == y, right)                                                          \
  DOUBLE_JUMP(JNe##suffix, !(x == y), right)                                                       \
  DOUBLE_JUMP(JLt##suffix, x < y, right)                                                           \
  DOUBLE_JUMP(JLe##suffix, x <= y, right)                                                          \
  DOUBLE_JUMP(JGt##suffix, !(x <= y), right)                                                       \
  DOUBLE_JUMP(JGe##suffix, !(x < y), right)
  DOUBLE_JUMPS(DD, SLOT(ip->c).RawDouble())
  DOUBLE_JUMPS(DK, CONSTANT_DOUBLE)
#undef DOUBLE_JUMPS
#undef DOUBLE_JUMP
  CASE(AddDK) {
    SLOT(ip->a).SetDouble(SLOT(ip->b).RawDouble() + CONSTANT_DOUBLE);
    NEXT;
  }
  CASE(SubDK) {
    SLOT(ip->a).SetDouble(SLOT(ip->b).RawDouble() - CONSTANT_DOUBLE);
    NEXT;
  }
  CASE(MulDK) {
    SLOT(ip->a).SetDouble(SLOT(ip->b).RawDouble() * CONSTANT_DOUBLE);
    NEXT;
  }
  CASE(DivDK) {
    SLOT(ip->a).SetDouble(SLOT(ip->b).RawDouble() / CONSTANT_DOUBLE);
    NEXT;
  }
#undef CONSTANT_DOUBLE
#define INT_JUMP(name, rel, rhs)                                                                   \
  CASE(name) {                                                                                     \
    if (SLOT(ip->b).RawInt() rel(rhs))                                                             \
      JUMP(ip->a);                                                                                 \
    NEXT;                                                                                          \
  }
  INT_JUMP(JEqII, ==, SLOT(ip->c).RawInt())
  INT_JUMP(JNeII, !=, SLOT(ip->c).RawInt())
  INT_JUMP(JLtII, <, SLOT(ip->c).RawInt())
  INT_JUMP(JLeII, <=, SLOT(ip->c).RawInt())
  INT_JUMP(JGtII, >, SLOT(ip->c).RawInt())
  INT_JUMP(JGeII, >=, SLOT(ip->c).RawInt())
  INT_JUMP(JEqIK, ==, static_cast<int32_t>(ip->c))
  INT_JUMP(JNeIK, !=, static_cast<int32_t>(ip->c))
  INT_JUMP(JLtIK, <, static_cast<int32_t>(ip->c))
  INT_JUMP(JLeIK, <=, static_cast<int32_t>(ip->c))
  INT_JUMP(JGtIK, >, static_cast<int32_t>(ip->c))
  INT_JUMP(JGeIK, >=, static_cast<int32_t>(ip->c))
#undef INT_JUMP
  // The test at the end of a for loop, which the compiler made with the step: its jump goes back
  // and looks for a stop without comparing where it goes.
#define INC_JUMP(name, rel, limit)                                                                 \
  CASE(name) {                                                                                     \
    int64_t i = WrapAdd(SLOT(ip->b).RawInt(), 1);                                                  \
    SLOT(ip->b).SetInt(i);                                                                         \
    if (i rel(limit)) {                                                                            \
      if (fStop.load(std::memory_order_relaxed)) [[unlikely]] {                                    \
        fr->pc = pc;                                                                               \
        StopNow();                                                                                 \
      }                                                                                            \
      pc = CodeAt(code, ip->a);                                                                    \
    }                                                                                              \
    NEXT;                                                                                          \
  }
  INC_JUMP(IncJLtII, <, SLOT(ip->c).RawInt())
  INC_JUMP(IncJLeII, <=, SLOT(ip->c).RawInt())
  INC_JUMP(IncJLtIK, <, static_cast<int32_t>(ip->c))
  INC_JUMP(IncJLeIK, <=, static_cast<int32_t>(ip->c))
#undef INC_JUMP
  CASE(Call) {
    ResolvedSite& site = M->sites[ip->a];
    const SiteDef& def = M->code.sites[ip->a];
    fr->pc = pc;
    if (const LoadedFunction* fn = site.script) {
      Value* base = R + ip->b + 1;
      // Linking checked the number of arguments.
      if (fFrames.size() >= MaxFrames || base + fn->slots + StackMargin > fMade) [[unlikely]] {
        if (fFrames.size() >= MaxFrames || !Reserve(base + fn->slots))
          EnterScript(fn, R + ip->b, ip->c, &def); // raises the matching error
      }
      if (fStop.load(std::memory_order_relaxed)) [[unlikely]]
        StopNow();
      // Linking found the arguments typed already when the routine declares no types.
      if (!site.argsTyped) {
        const ValueKind* kinds = fn->paramKinds.data();
        const size_t count = fn->paramKinds.size();
        for (size_t i = 0; i < count; ++i)
          if (kinds[i] != ValueKind::Empty && base[i].Kind() != kinds[i]) [[unlikely]]
            Convert(base[i], fn->code->params[i].kind);
      }
      fr = &fFrames.push_back(Frame{fn, fn->start, base, &def});
      code = fn->start;
      pc = code;
      R = base;
      M = fn->module;
      NEXT;
    }
    if (!site.host)
      throw ScriptError("Unknown routine " + def.name);
    if (site.plainHost && !site.host->sig.hasVarParams && ParamsHold(site.host->sig, R + ip->b + 1))
        [[likely]] {
      CallPlainHost(*site.host, R + ip->b + 1, ip->c, R[ip->b]);
      NEXT;
    }
    CallHostRoutine(site, def, R + ip->b, ip->c, R, *M);
    NEXT;
  }
  CASE(LoadRoutine) {
    SAVE();
    const ResolvedSite& site = M->sites[ip->b];
    if (!site.script)
      throw ScriptError("Unknown routine " + M->code.sites[ip->b].name);
    R[ip->a] = site.script->nameValue;
    NEXT;
  }
  CASE(LoadClass) {
    R[ip->a] = Value::Object(nullptr, M->classRefs[ip->b]);
    NEXT;
  }
  CASE(GetMember) {
    fr->pc = pc;
    GetMember(R[ip->a], R[ip->b], M->sites[ip->c], M->code.sites[ip->c], ScratchAbove(*fr));
    NEXT;
  }
  CASE(SetMember) {
    fr->pc = pc;
    SetMember(R[ip->a], M->sites[ip->b], M->code.sites[ip->b], R[ip->c], ScratchAbove(*fr));
    NEXT;
  }
  CASE(CallMember) {
    fr->pc = pc;
    CallMember(R, *ip, M, ScratchAbove(*fr));
    NEXT;
  }
  CASE(GetMemberIdx) {
    fr->pc = pc;
    GetMemberIndexed(R + ip->b, ip->c, M->sites[ip->a], M->code.sites[ip->a], ScratchAbove(*fr));
    NEXT;
  }
  CASE(SetMemberIdx) {
    fr->pc = pc;
    SetMemberIndexed(R + ip->b, ip->c, M->sites[ip->a], M->code.sites[ip->a], ScratchAbove(*fr));
    NEXT;
  }
  // A global container is read and written where it is, without a copy of it (and of its count)
  // for each element.
  CASE(GetIndexToInt) {
    const Value& c = SLOT(ip->b);
    if (ip->b != ip->a)
      if (InBounds(c, SLOT(ip->c)) && Element(c, SLOT(ip->c)).IsInt()) {
        SLOT(ip->a).SetInt(Element(c, SLOT(ip->c)).RawInt());
        ++pc;
        NEXT;
      }
    container = &c;
    goto get_index;
  }
  // The pairs that loading fused (see FirstLoadedOp): each takes the common way for both
  // instructions and skips the second; otherwise the first runs alone and the second follows.
  CASE(GetIndexToString) {
    const Value& c = SLOT(ip->b);
    if (const Value* character = AsciiCharacter(fEngine.fOneByteTexts.get(), c, SLOT(ip->c))) {
      SLOT(ip->a) = *character;
      ++pc;
      NEXT;
    }
    container = &c;
    goto get_index;
  }
  CASE(GetIndexAddToInt) {
    const Value& c = SLOT(ip->b);
    if (InBounds(c, SLOT(ip->c)) && Element(c, SLOT(ip->c)).IsInt()) {
      const int64_t item = Element(c, SLOT(ip->c)).RawInt();
      Value& sum = R[pc->a];
      if (sum.IsInt()) {
        SLOT(ip->a).SetInt(item);
        sum.SetInt(WrapAdd(sum.RawInt(), item));
        pc += 2; // the addition and its conversion
        NEXT;
      }
    }
    container = &c;
    goto get_index;
  }
#define GET_INDEX_JUMP(name, when)                                                                 \
  CASE(name) {                                                                                     \
    const Value& c = SLOT(ip->b);                                                                  \
    if (InBounds(c, SLOT(ip->c)) && Element(c, SLOT(ip->c)).Kind() == ValueKind::Bool) {           \
      const bool b = Element(c, SLOT(ip->c)).RawBool();                                            \
      SLOT(ip->a).SetBool(b);                                                                      \
      const Instr* test = pc++;                                                                    \
      if (b == (when))                                                                             \
        JUMP(test->b);                                                                             \
      NEXT;                                                                                        \
    }                                                                                              \
    container = &c;                                                                                \
    goto get_index;                                                                                \
  }
  GET_INDEX_JUMP(GetIndexJmpIf, true)
  GET_INDEX_JUMP(GetIndexJmpIfNot, false)
#undef GET_INDEX_JUMP
  CASE(LoadBoolSetIndex) {
    const bool b = ip->b != 0;
    SLOT(ip->a).SetBool(b);
    if (InBounds(SLOT(pc->a), SLOT(pc->b))) {
      Element(SLOT(pc->a), SLOT(pc->b)).SetBool(b);
      ++pc;
    }
    NEXT;
  }
#define ADD_JUMP(name, step, rel, limit)                                                           \
  CASE(name) {                                                                                     \
    const int64_t x = WrapAdd(SLOT(ip->b).RawInt(), step);                                         \
    SLOT(ip->a).SetInt(x);                                                                         \
    const Instr* test = pc++;                                                                      \
    if (x rel(limit))                                                                              \
      JUMP(test->a);                                                                               \
    NEXT;                                                                                          \
  }
#define ADD_JUMPS(add, step)                                                                       \
  ADD_JUMP(add##JLtII, step, <, SLOT(test->c).RawInt())                                            \
  ADD_JUMP(add##JLeII, step, <=, SLOT(test->c).RawInt())                                           \
  ADD_JUMP(add##JGtII, step, >, SLOT(test->c).RawInt())                                            \
  ADD_JUMP(add##JGeII, step, >=, SLOT(test->c).RawInt())                                           \
  ADD_JUMP(add##JLtIK, step, <, static_cast<int32_t>(test->c))                                     \
  ADD_JUMP(add##JLeIK, step, <=, static_cast<int32_t>(test->c))                                    \
  ADD_JUMP(add##JGtIK, step, >, static_cast<int32_t>(test->c))                                     \
  ADD_JUMP(add##JGeIK, step, >=, static_cast<int32_t>(test->c))
  ADD_JUMPS(AddII, SLOT(ip->c).RawInt())
  ADD_JUMPS(AddIK, static_cast<int32_t>(ip->c))
#undef ADD_JUMPS
#undef ADD_JUMP
#define DOUBLE_PAIR(name, operation, right, second)                                                \
  CASE(name) {                                                                                     \
    SLOT(ip->a).SetDouble(SLOT(ip->b).RawDouble() operation(right));                               \
    const Instr* next = pc++;                                                                      \
    SLOT(next->a).SetDouble(SLOT(next->b).RawDouble() second SLOT(next->c).RawDouble());           \
    NEXT;                                                                                          \
  }
#define DOUBLE_PAIRS(first, operation, right)                                                      \
  DOUBLE_PAIR(first##AddDD, operation, right, +)                                                   \
  DOUBLE_PAIR(first##SubDD, operation, right, -)                                                   \
  DOUBLE_PAIR(first##MulDD, operation, right, *)
  DOUBLE_PAIRS(AddDD, +, SLOT(ip->c).RawDouble())
  DOUBLE_PAIRS(SubDD, -, SLOT(ip->c).RawDouble())
  DOUBLE_PAIRS(MulDD, *, SLOT(ip->c).RawDouble())
  DOUBLE_PAIRS(AddDK, +, M->consts[ip->c].RawDouble())
  DOUBLE_PAIRS(SubDK, -, M->consts[ip->c].RawDouble())
  DOUBLE_PAIRS(MulDK, *, M->consts[ip->c].RawDouble())
#undef DOUBLE_PAIRS
#undef DOUBLE_PAIR
  CASE(GetIndex) {
    container = &SLOT(ip->b);
    goto get_index;
  }
  CASE(GetIndexG) {
    container = M->globalRefs[ip->b];
  get_index : {
    const Value& c = *container;
    const Value& i = SLOT(ip->c);
    if (container != &SLOT(ip->a))
      if (InBounds(c, i)) {
        SLOT(ip->a) = Element(c, i);
        NEXT;
      }
    if (c.IsString() && i.IsInt()) {
      if (const Value* character = AsciiCharacter(fEngine.fOneByteTexts.get(), c, i)) {
        SLOT(ip->a) = *character;
        NEXT;
      }
      fr->pc = pc;
      LoadCharacter(SLOT(ip->a), c, i.RawInt());
      NEXT;
    }
  }
    fr->pc = pc;
    {
      Value copy = *container;
      SLOT(ip->a) = IndexValue(copy, SLOT(ip->c), ScratchAbove(*fr));
    }
    NEXT;
  }
  CASE(SetIndex) {
    container = &SLOT(ip->a);
    goto set_index;
  }
  CASE(SetIndexG) {
    container = M->globalRefs[ip->a];
  set_index : {
    if (InBounds(*container, SLOT(ip->b))) {
      Element(*container, SLOT(ip->b)) = SLOT(ip->c);
      NEXT;
    }
  }
    fr->pc = pc;
    {
      Value copy = *container;
      StoreIndex(copy, SLOT(ip->b), SLOT(ip->c), ScratchAbove(*fr));
    }
    NEXT;
  }
  CASE(NewArray) {
    SAVE();
    R[ip->a] = Value::Array(std::vector<Value>(R + ip->b, R + ip->b + ip->c));
    NEXT;
  }
  CASE(New) {
    fr->pc = pc;
    const ClassDef* cls = M->classRefs[ip->a];
    const MemberDef* ctor = nullptr;
    for (const ClassDef* c = cls; c && !ctor; c = fEngine.FindClass(c->AncestorName()))
      ctor = c->FirstConstructor();
    if (!ctor)
      throw ScriptError("Class " + cls->Name() + " has no constructor");
    CallHost(ctor->sig, ctor->handler, nullptr, cls, ctor->upperName, R + ip->b + 1, ip->c,
             R[ip->b], nullptr, R, M);
    NEXT;
  }
  CASE(Ret) CASE(Ret0) {
    fr->pc = pc;
    size_t frame = fFrames.size() - 1;
    const LoadedFunction* fn = fr->fn;
    // Only a routine with a try block has handlers or finally blocks of its frame.
    bool plain = frame > boundary &&
                 (fn->returnsPlainly || ((fHandlers.empty() || fHandlers.back().frame != frame) &&
                                         (fPending.empty() || fPending.back().frame != frame) &&
                                         !(fr->site && fn->byRefParams)));
    if (plain) {
      // The common return: nothing to finish, nothing to write back.
      Value* result = R - 1;
      if (ip->op == Op::Ret)
        *result = std::move(R[ip->a]);
      else
        *result = Value();
      if (fn->resultKind != ValueKind::Empty && result->Kind() != fn->resultKind)
        Convert(*result, fn->code->result);
      // The frames lie side by side: the caller's is the one below.
      fFrames.pop_back();
      --fr;
      code = fr->fn->start;
      pc = fr->pc;
      R = fr->base;
      M = fr->fn->module;
      NEXT;
    }
    if (Return(ip->op == Op::Ret ? R[ip->a] : Value(), boundary))
      return;
    RELOAD();
    NEXT;
  }
  CASE(Try) {
    SAVE();
    fHandlers.push_back(TryHandler{fFrames.size() - 1, ip->a, ip->b != 0});
    NEXT;
  }
  CASE(EndTry) CASE(EnterFinally) {
    SAVE();
    if (fHandlers.empty() || fHandlers.back().frame != fFrames.size() - 1)
      throw ScriptError("Invalid code: no try block to end");
    fHandlers.pop_back();
    if (ip->op == Op::EnterFinally)
      fPending.push_back(Pending{fFrames.size() - 1, PendingKind::None, {}, {}, 0, 0});
    NEXT;
  }
  CASE(EndFinally) {
    SAVE();
    if (fPending.empty() || fPending.back().frame != fFrames.size() - 1)
      throw ScriptError("Invalid code: no finally block to end");
    fr->pc = pc;
    if (FinishFinally(boundary))
      return;
    RELOAD();
    NEXT;
  }
  CASE(Leave) {
    fr->pc = pc;
    LeaveTry(ip->a, ip->b);
    RELOAD();
    NEXT;
  }
  CASE(Throw) {
    SAVE();
    throw ScriptError(R[ip->a].ToString());
  }
  CASE(Count) {
    SAVE();
    throw ScriptError("Invalid code");
  }
  DISPATCH_END
#undef ip
#undef SLOT
#undef SAVE
#undef JUMP
#undef RELOAD
}

} // namespace qev::ext::script
