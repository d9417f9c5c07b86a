// The evaluator's way into the host: running registered host routines, reading, calling and
// writing members of host objects, arrays, texts and plain values, walking host collections,
// and the per-engine state this needs (call-site caches, error reports, pending timers).
#pragma once

#include "client/scripter/htscriptparse.expressions.h"
#include "client/scripter/htscriptparse.registry.h"

#include <array>
#include <typeinfo>
#include <unordered_map>

namespace qev::client {

class THtAsyncQueue;

// What one member call site found for the host class it last met.
struct TMemberSite {
  // The member the site names: an expression freed and another made at the same address
  // starts afresh.
  std::u16string Name;
  int ParamCount = 0;
  const std::type_info* LastType = nullptr; // the C++ type LastClass was found for
  const TScriptClass* LastClass = nullptr;
  TScriptClass* HandlerClass = nullptr;
  TScriptFunc* Func = nullptr;
  THtHostFunc* HostFunc = nullptr; // Func when it is a host routine
  bool Resolved = false;
};

// Where a script's text came from: a package of the service is outside input, so its
// `external` routines may name libraries only by plain name, never by path.
enum class TScriptOrigin : uint8_t { Local, Service };

// Host-side state of an engine, created on first use.
struct THtHostState {
  THtHostState();
  ~THtHostState();
  std::unordered_map<const TExItem*, TMemberSite> Sites;
  // The sites met last, by item address, so that a loop does not hash on every pass.
  struct TSiteSlot {
    const TExItem* Item = nullptr;
    TMemberSite* Site = nullptr;
  };
  std::array<TSiteSlot, 64> RecentSites{};
  // Where errors of callbacks (events, timers) go that no script can catch; the last one is
  // kept for the host to read.
  std::function<void(THtScriptParser& sender, const std::u16string& message)> OnError;
  std::u16string LastError;
  std::unique_ptr<THtAsyncQueue> Async;
  TScriptOrigin Origin = TScriptOrigin::Local;
};

THtHostState& HostStateOf(THtScriptParser& engine);

// A host routine without the call frame (the caller has opened it).
void CallHostFunc(THtScriptParser& sender, THtHostFunc& func, TObject* instance, TSlot* args,
                  int count, Variant& result);
// A global host routine called by name, as TScriptFunc::Run runs it (the call frame, errors
// completed with the engine's position) without the detour through its generic entry.
void RunHostRoutine(THtScriptParser& sender, THtHostFunc& func, TSlot* args, int count,
                    Variant& result);
// Called while a failure is being handled: a script error gets the script's position, any other
// fault of the host (std::exception) becomes a script error, so that a script's try/except sees
// it like its own; anything else passes on as it is.
[[noreturn]] void RethrowAsScriptError(THtScriptParser& sender);
// Asks the generic member handler of a class (its own, else the inherited one) for a member,
// its failures made script errors as a host routine's are; false when it does not serve it.
bool RunGenericHandler(THtScriptParser& sender, const TScriptClass& cls, TObject* instance,
                       const std::u16string& member, TSlot* args, int count, Variant& result);
// An error of a callback that must not reach the host's caller: kept, reported, never thrown.
void ReportHostCallbackError(THtScriptParser& engine, const std::u16string& message);

// The member item of an expression: the arguments are the top `ParamCount` slots below `sp`,
// an instance member's target the slot beneath them; afterwards the target slot holds the
// result and `sp` points above it.
void CallHostMember(THtScriptParser& engine, const TExItem& item, TSlot* base, int& sp);
// The host routine that the member item last called for an object of C++ type `type`, when a
// call may go to it straight: no generic handler is asked first, and it is neither a
// constructor nor a destructor and has a result (so the item's value is that result); else nil.
THtHostFunc* DirectHostMember(THtScriptParser& engine, const TExItem& item,
                              const std::type_info& type);
// The value a compound assignment ("+=", "-=", "*=") stores: the operator applied to the current
// value and the assigned one; with no operator, the assigned value.
Variant Combine(THtScriptParser& engine, TExOperation op, const Variant& current,
                const Variant& value);
// Writes `value` (combined with the current value by `op` unless eoNone) to the member, array
// element or text character that the item names.
void AssignHostMember(THtScriptParser& engine, const TExItem& item, TSlot* base, int& sp,
                      Variant& value, TExOperation op);
// Built-in members of integers, floats and texts (tostring, substring, ...); false when the
// member is not one of them.
bool SimpleValueMember(const Variant& value, const std::u16string& lowerName, TSlot* args,
                       int count, Variant& result);
// Gives every `external` routine of the engine its library call (loaded on the first call).
void BindExternalRoutines(THtScriptParser& engine);
// The enumerator of a host object for "for .. in", or null when its class has none.
std::unique_ptr<THtScriptEnumerator> EnumeratorOf(THtScriptParser& engine, TObject& object);

} // namespace qev::client
