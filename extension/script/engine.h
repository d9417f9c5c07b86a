// One instance of the algorithms' script engine: it compiles the C-like algorithm language to
// intermediate code, loads such code (with the units it names, bound late by name), runs the main
// block and calls script routines for the host's events. An engine keeps no process-wide mutable
// state, so the compile thread can build the next set while the UI thread runs the current one;
// one engine is used by one thread at a time, except Terminate, which any thread may call.
#pragma once

#include "extension/script/bytecode.h"
#include "extension/script/library.h"
#include "extension/script/value.h"

#include <atomic>
#include <functional>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qev::ext::script {

class Vm;
struct LoadedModule;
struct LoadedFunction;

// A script routine found by name; valid while the program that holds it stays loaded.
struct RoutineRef {
  const LoadedFunction* fn = nullptr;
  explicit operator bool() const { return fn != nullptr; }
};

enum class GlobalKind : uint8_t {
  None,
  Routine,
  Variable,
  Define,
  Constant,
  HostFunction,
  Object,
  Class
};

struct ErrorPosition {
  std::string unit; // empty for the main program
  int line = 0;     // 1-based; 0 when unknown
  int column = 0;
};

class Engine {
public:
  Engine();
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Registrations. Shared libraries must be complete before they are added; Own() takes what
  // belongs to this engine alone (global objects, constants and procedures added at load time).
  void AddLibrary(std::shared_ptr<const Library> library);
  Library& Own() { return *fOwn; }
  const ClassDef* FindClass(std::string_view name) const;
  // A member of a class or of its ancestors (extensions included); null when none.
  const MemberDef* FindMember(const ClassDef* cls, const std::string& upperName) const;
  // The default indexed property of a class or of its ancestors, also where an extension of the
  // class declares it; null when none.
  const MemberDef* FindDefaultProperty(const ClassDef* cls) const;

  // Units. While compiling, OnGetUnit gets the unit's name (which it may change) and returns its
  // source; an empty source means the unit is compiled on its own and bound when loaded. While
  // loading, OnGetILUnit gets the unit's name (which it may change) and returns its compiled code;
  // empty code means there is no such unit, and its names must come from elsewhere.
  std::function<void(Engine&, std::string& unitName, std::string& text)> OnGetUnit;
  std::function<void(Engine&, std::string& unitName, std::string& code)> OnGetILUnit;
  // Told the errors of guarded host handlers (ClassDef::SetErrorPrefixes): where ("TTrack.get."
  // + "OWNER") and the message; the script goes on. Unset, such errors stop the script.
  std::function<void(const std::string& where, const std::string& message)> OnHostError;
  // Folders searched for included units when OnGetUnit gives nothing.
  std::vector<std::string>& IncludeFolders() { return fIncludeFolders; }

  // Compiling never runs anything and never throws; false leaves the message in ErrorMessage().
  bool CompileProgram(std::string_view text, std::string& code);
  bool CompileUnit(std::string_view text, std::string& code, std::string_view unitName = {});
  // Loads a compiled program (replacing any loaded one) with the units it names; refused while
  // the engine runs a program.
  bool Load(std::string_view code);
  // CompileProgram and Load in one.
  bool Compile(std::string_view text);
  // Unloads the program (not while it runs); registrations stay.
  void Clear();

  // Runs the main blocks: every unit's in load order, then the program's.
  bool Run();
  // Stops a running program at its next loop turn or call; callable from any thread. A stop
  // asked for while nothing runs is forgotten when the next run starts.
  void Terminate() { fTerminate.store(true, std::memory_order_relaxed); }
  bool IsRunning() const { return fRunning.load(std::memory_order_relaxed); }

  // Calls a routine with the values given; afterwards every parameter's final value is back in
  // `args` (by position), and the routine's result in `result`. False on a run-time error.
  bool CallRoutine(RoutineRef routine, std::span<Value> args, Value* result = nullptr);
  RoutineRef FindRoutine(std::string_view name) const;
  GlobalKind FindGlobal(std::string_view name) const;
  bool IsRoutine(std::string_view name) const { return FindGlobal(name) == GlobalKind::Routine; }
  // The current value of a program-level name: a define, a global variable or a constant; empty
  // when the program has none.
  Value GetValue(std::string_view name) const;
  const std::string& RoutineName(RoutineRef routine) const;

  const std::string& ErrorMessage() const { return fError; }
  const ErrorPosition& ErrorPos() const { return fErrorPos; }

  const ClassDef* StringListClass() const;
  // The instance of an object value whose class is `className` or one of its descendants; null
  // for anything else (nil, numbers, objects of other classes). Handlers use it for parameters
  // that must be objects of their own classes.
  void* InstanceOf(const Value& value, std::string_view className) const;
  // A text of at most ShortTextBytes bytes (a character, mostly) as a value that every use
  // shares, made on first use: reading a text character by character then makes no new text
  // for each character.
  static constexpr size_t ShortTextBytes = 4;
  const Value& ShortText(std::string_view text);
  // The generator behind Random and Randomize: each engine has its own.
  std::mt19937_64& RandomGenerator() { return fRandom; }

private:
  friend class Vm;
  friend class Compiler;
  struct HostSymbol {
    GlobalKind kind = GlobalKind::None;
    const FunctionDef* function = nullptr;
    const ConstDef* constant = nullptr;
    const ObjectDef* object = nullptr;
    const ClassDef* cls = nullptr;
    const TypeKind* type = nullptr;
  };
  HostSymbol FindHost(const std::string& upper) const;
  bool LoadProgram(std::string_view code);
  bool LoadUnit(std::string name, int depth);
  bool RegisterModule(LoadedModule& module);
  bool LinkModule(LoadedModule& module);
  bool CompileText(std::string_view text, bool program, std::string_view unitName,
                   std::string& code);
  Value* HostCell(const std::string& upper);
  void SetError(std::string message, ErrorPosition pos = {});

  std::unique_ptr<Library> fOwn;
  std::vector<std::shared_ptr<const Library>> fLibraries;
  std::vector<std::string> fIncludeFolders;
  std::vector<std::unique_ptr<LoadedModule>> fModules;
  std::unordered_map<std::string, const LoadedFunction*> fRoutines;
  // The program's global variables and defines, with the type a variable was declared with.
  struct ScriptCell {
    Value* value;
    TypeKind type;
  };
  std::unordered_map<std::string, ScriptCell> fScriptCells;
  std::unordered_map<std::string, GlobalKind> fScriptKinds;
  std::unordered_map<std::string, std::unique_ptr<Value>> fHostCells;
  std::unordered_map<std::string, bool> fLoadedUnits;
  mutable std::unordered_map<std::string, const MemberDef*> fMemberCache;
  std::unique_ptr<Vm> fVm;
  std::string fError;
  ErrorPosition fErrorPos;
  std::atomic<bool> fTerminate{false};
  std::atomic<bool> fRunning{false};
  std::mt19937_64 fRandom{0x5eed};
  // ShortText's values: one-byte texts by their byte, longer ones in a small cache by their
  // bytes.
  std::unique_ptr<Value[]> fOneByteTexts;
  struct CachedText {
    uint64_t key = 0;
    Value text;
  };
  std::unique_ptr<CachedText[]> fShortTexts;
};

// Calls a script routine for a host event: the values in the event's parameter order go in, and
// after the call the host reads the by-reference one back by position.
class EventAdapter {
public:
  EventAdapter(Engine& engine, RoutineRef routine) : fEngine(&engine), fRoutine(routine) {}
  bool Invoke(std::span<Value> args) { return fEngine->CallRoutine(fRoutine, args); }
  RoutineRef Routine() const { return fRoutine; }

private:
  Engine* fEngine;
  RoutineRef fRoutine;
};

} // namespace qev::ext::script
