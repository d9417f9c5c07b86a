// Running registered host routines: the argument-count rule, the engine's call stack around the
// call, the ownership of what the routine returns, and errors completed with the script's
// position so that a script's try/except sees them like its own.
#include "client/scripter/htscriptparse.hostcalls.h"

#include "client/scripter/htscriptparse.async.h"
#include "common/utf.h"

namespace qev::client {

THtHostState::THtHostState() = default;
THtHostState::~THtHostState() = default;

THtHostState& HostStateOf(THtScriptParser& engine) {
  if (!engine.HostState)
    engine.HostState = std::make_shared<THtHostState>();
  return *engine.HostState;
}

void ReportHostCallbackError(THtScriptParser& engine, const std::u16string& message) {
  THtHostState& state = HostStateOf(engine);
  state.LastError = message;
  if (THtScriptDebugger* d = engine.Debugger())
    d->OnConsoleLog(engine, cmtError, message);
  if (state.OnError)
    state.OnError(engine, message);
}

namespace {

// The body of every way in: each caller's call of it is made in place.
inline void InvokeHostFunc(THtScriptParser& sender, THtHostFunc& func, TObject* instance,
                           TSlot* args, int count, Variant& result) {
  if (func.ParamCount >= 0 && count > func.ParamCount) [[unlikely]]
    sender.RuntimeError(u"Parameter count mismatch for function " + func.FunName + u"\r\n" +
                        func.Declaration);
  func.Invoke(sender, func, instance ? instance : func.ObjectPtr, args, count, result);
}

} // namespace

void CallHostFunc(THtScriptParser& sender, THtHostFunc& func, TObject* instance, TSlot* args,
                  int count, Variant& result) {
  InvokeHostFunc(sender, func, instance, args, count, result);
}

void RethrowAsScriptError(THtScriptParser& sender) {
  try {
    throw;
  } catch (ScriptException& e) {
    sender.CompleteError(e);
    throw;
  } catch (const std::exception& e) {
    // A fault of the host (EVariantError among them) becomes a script error instead of
    // leaving the script past its try/except.
    sender.RuntimeError(common::Utf8ToUtf16(e.what()));
  }
}

bool RunGenericHandler(THtScriptParser& sender, const TScriptClass& cls, TObject* instance,
                       const std::u16string& member, TSlot* args, int count, Variant& result) {
  const TGenericHandler& handler =
      cls.GenericHandler ? cls.GenericHandler : cls.InheritedGenericHandler;
  if (!handler)
    return false;
  try {
    return handler(sender, instance, member, args, count, result);
  } catch (...) {
    RethrowAsScriptError(sender);
  }
}

namespace {

// What a fault of the host routine (any other C++ exception) does: a routine called by name
// lets it pass as the engine's generic entry does; a member call makes it a script error.
enum class THostFaults : bool { Pass, Report };

template <THostFaults Faults>
void RunInFrame(THtScriptParser& sender, THtHostFunc& func, TObject* instance, TSlot* args,
                int count, Variant& result) {
  TCallFrame frame(sender, &func, sender.CurrentLine());
  if constexpr (Faults == THostFaults::Report) {
    try {
      InvokeHostFunc(sender, func, instance, args, count, result);
    } catch (...) {
      RethrowAsScriptError(sender);
    }
  } else {
    try {
      InvokeHostFunc(sender, func, instance, args, count, result);
    } catch (ScriptException& e) {
      sender.CompleteError(e);
      throw;
    } catch (const EVariantError& e) {
      sender.RuntimeError(common::Utf8ToUtf16(e.what()));
    }
  }
}

} // namespace

void RunHostRoutine(THtScriptParser& sender, THtHostFunc& func, TSlot* args, int count,
                    Variant& result) {
  RunInFrame<THostFaults::Pass>(sender, func, nullptr, args, count, result);
}

void RunHostFunc(THtScriptParser& sender, THtHostFunc& func, TObject* instance, TSlot* args,
                 int count, Variant& result) {
  RunInFrame<THostFaults::Report>(sender, func, instance, args, count, result);
}

std::unique_ptr<THtScriptEnumerator> EnumeratorOf(THtScriptParser& engine, TObject& object) {
  for (const TScriptClass* c = engine.ClassOfObject(object); c; c = c->Parent)
    if (c->EnumeratorClass)
      return c->EnumeratorClass(object);
  return nullptr;
}

} // namespace qev::client
