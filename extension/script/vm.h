// The interpreter of loaded modules, and the loaded (linked) form of a module. Internal to the
// engine.
#pragma once

#include "extension/script/bytecode.h"
#include "extension/script/value.h"

#include <atomic>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace qev::ext::script {

class Engine;
struct LoadedModule;

// The value kind that a variable of a declared type always holds; Empty for types that hold any.
// The table lives outside the function, so that a look-up reads it instead of building it.
inline constexpr ValueKind HeldKinds[] = {ValueKind::Empty, ValueKind::Int,    ValueKind::Double,
                                          ValueKind::Bool,  ValueKind::String, ValueKind::Empty,
                                          ValueKind::Array};
static_assert(std::size(HeldKinds) == static_cast<size_t>(TypeKind::Array) + 1);
inline constexpr ValueKind KindHeld(TypeKind type) {
  return HeldKinds[static_cast<size_t>(type)];
}

struct LoadedFunction {
  const FunctionCode* code = nullptr;
  LoadedModule* module = nullptr;
  const Instr* start = nullptr;
  uint32_t slots = 0; // copied from the code, so that a call reads one structure
  Value nameValue;
  bool byRefParams = false; // some parameter is written back to the caller
  // Neither writes a parameter back nor has a try block, so that a return never has anything to
  // finish or write back first.
  bool returnsPlainly = false;
  // The value kind each parameter must hold (Empty: any), and the result's.
  std::vector<ValueKind> paramKinds;
  ValueKind resultKind = ValueKind::Empty;
};

// A var parameter of a host routine and the variable that the argument given for it names.
struct VarArgument {
  uint32_t param;
  ArgRef ref;
};

struct ResolvedSite {
  const LoadedFunction* script = nullptr;
  const FunctionDef* host = nullptr;
  // Member sites remember the last class they met and its member.
  const ClassDef* cls = nullptr;
  const MemberDef* member = nullptr;
  // The arguments have the types of the routine's parameters already: nothing to convert.
  bool argsTyped = false;
  // The host routine is a function or procedure with a handler, and the call gives every
  // argument: when they hold the kinds of their parameters, the call needs no defaults or
  // conversions.
  bool plainHost = false;
  // On the short way: where the var parameters whose arguments name variables are listed in the
  // module's varArgs, and how many there are.
  uint32_t varArgsAt = 0;
  uint32_t varArgsCount = 0;
};

struct LoadedModule {
  ModuleCode code;
  std::vector<LoadedFunction> functions;
  std::vector<Value> consts;
  std::vector<Value> globals;
  std::vector<Value> defines;
  std::vector<ResolvedSite> sites;
  std::vector<VarArgument> varArgs;
  std::vector<Value*> globalRefs;
  // The declared type of each global that globalRefs names: what a value stored into it becomes.
  std::vector<TypeKind> globalTypes;
  std::vector<const ClassDef*> classRefs;
};

class Vm {
public:
  explicit Vm(Engine& engine);
  ~Vm();
  // Runs a routine to its end; re-entrant from host handlers. False leaves the engine's error set.
  bool Execute(const LoadedFunction* fn, std::span<Value> args, Value* result);
  bool Active() const { return !fFrames.empty(); }

private:
  // Always made with all four fields; no defaults, so that the frame block is not written (and
  // its pages not touched) before a frame is pushed.
  struct Frame {
    const LoadedFunction* fn;
    const Instr* pc;
    Value* base;
    const SiteDef* site; // the caller's call site, for var parameters
  };
  // Frames in a block allocated once; callers keep the count below its capacity.
  class FrameStack {
  public:
    void reserve(size_t n) { fData = std::make_unique_for_overwrite<Frame[]>(n); }
    size_t size() const { return fSize; }
    bool empty() const { return fSize == 0; }
    Frame& back() { return fData[fSize - 1]; }
    Frame& push_back(const Frame& f) {
      Frame& slot = fData[fSize++];
      slot = f;
      return slot;
    }
    void pop_back() { --fSize; }
    void resize(size_t n) { fSize = n; }

  private:
    std::unique_ptr<Frame[]> fData;
    size_t fSize = 0;
  };
  struct TryHandler {
    size_t frame;
    uint32_t target;
    bool isFinally;
  };
  enum class PendingKind : uint8_t { None, Error, Return, Jump };
  struct Pending {
    size_t frame;
    PendingKind kind;
    Value value;
    std::string message;
    uint32_t target;
    uint32_t remaining;
  };

  void Loop(size_t boundary);
  bool HandleError(const std::string& message, size_t boundary, size_t handlerBase);
  // Returns true when the frame below `boundary` was left (the run is complete).
  bool Return(Value value, size_t boundary);
  void LeaveTry(uint32_t target, uint32_t count);
  bool FinishFinally(size_t boundary);
  void CallMember(Value* R, const Instr& in, LoadedModule* M, Value* scratch);
  void CheckStop();
  [[noreturn]] [[gnu::noinline]] static void StopNow();
  void EnterScript(const LoadedFunction* fn, Value* window, uint32_t nargs, const SiteDef* site);
  // A call of a global host routine (the arguments and then the result in `window`), on the short
  // way when it can take it. Out of the interpreter's loop, which stays small enough for the
  // compiler to keep the value copies of its instructions inline.
  void CallHostRoutine(const ResolvedSite& site, const SiteDef& def, Value* window, uint32_t count,
                       Value* callerBase, LoadedModule& module);
  // A call on the short way; apart for routines with var parameters, whose handling would slow
  // down the others.
  void CallPlainHost(const FunctionDef& host, Value* params, uint32_t count, Value& result);
  void CallPlainHostWritingBack(const ResolvedSite& site, Value* params, uint32_t count,
                                Value& result, const SiteDef& def, Value* callerBase,
                                LoadedModule& module);
  void CallHost(const Signature& sig, const Handler& handler, const Value* self,
                const ClassDef* cls, const std::string& name, Value* params, uint32_t nargs,
                Value& result, const SiteDef* site, Value* callerBase, LoadedModule* module);
  const MemberDef* Member(ResolvedSite& site, const SiteDef& def, const Value& object);
  void SetMember(const Value& object, ResolvedSite& site, const SiteDef& def, const Value& value,
                 Value* scratch);
  void GetMemberIndexed(Value* window, uint32_t count, ResolvedSite& site, const SiteDef& def,
                        Value* scratch);
  void SetMemberIndexed(Value* window, uint32_t count, ResolvedSite& site, const SiteDef& def,
                        Value* scratch);
  void GetMember(Value& dest, const Value& object, ResolvedSite& site, const SiteDef& def,
                 Value* scratch);
  Value CallIndexed(const Value& self, const MemberDef* m, const char* suffix, Value* params,
                    uint32_t indexes);
  Value IndexValue(const Value& container, const Value& index, Value* scratch);
  // The character `index` (from 1) of a text into `dest`, which may be the text's own slot.
  void LoadCharacter(Value& dest, const Value& text, int64_t index);
  void StoreIndex(Value& container, const Value& index, const Value& value, Value* scratch);
  Value* ScratchAbove(const Frame& f) const;
  Value DefaultOf(const ParamDef& p);

  Engine& fEngine;
  const std::atomic<bool>& fStop;
  // The slots of every frame. The block is reserved whole but its values are made only as deep
  // as the calls have reached (fMade), so that a short run does not pay for the whole stack.
  struct RawDelete {
    void operator()(Value* p) const { ::operator delete(p); }
  };
  std::unique_ptr<Value, RawDelete> fStack;
  Value* fStackEnd = nullptr;
  Value* fMade = nullptr;
  // Makes the slots below `end` (and a little more) usable; false when `end` is past the stack.
  bool Reserve(Value* end);
  Value* fTop = nullptr;
  FrameStack fFrames;
  std::vector<TryHandler> fHandlers;
  std::vector<Pending> fPending;

  int fNesting = 0;
  bool fErrorPlaced = false;
};

} // namespace qev::ext::script
