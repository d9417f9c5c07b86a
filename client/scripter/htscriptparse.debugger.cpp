// The engine under a debugger: breakpoints by unit and line with pass counts and conditions,
// stepping over and into routines, running to a line and until a routine returns, the pause and
// its wait, the variables and call stack a paused script shows, and the debugger object's
// operations. While nothing watches, none of this runs: statement trees and compiled code take
// their usual ways.
#include "client/scripter/htscriptparse.debugger.h"

#include "client/scripter/htscriptparse.async.h"
#include "client/scripter/htscriptparse.expressions.h"
#include "client/scripter/htscriptparse.routinecode.h"
#include "platform/win.h"

#include <algorithm>
#include <atomic>
#include <chrono>

namespace qev::client {

namespace {

std::atomic<THtScriptDebugger*> gLibraryDebugger{nullptr};

bool Steps(THtScriptDebuggerMode mode) {
  return mode == sdmStepOver || mode == sdmTraceInto || mode == sdmGotoLine ||
         mode == sdmGotoFirstLine || mode == sdmUntilReturn;
}

bool IsScriptRoutine(const TScriptFunc* f) {
  return f && !f->MagicFunc && !f->IsExternal;
}

// What a paused script shows while the debugger looks (and a breakpoint's condition is worked
// out): the main program's globals back in their variables, the variables of each routine whose
// compiled code keeps them in its frame in their variables too (the innermost run of a routine,
// the one the debugger's look-ups find), and the innermost script routine as the running one,
// whose locals an evaluation sees. All goes back as it was when the look ends.
class TPausedView {
public:
  TPausedView(THtScriptParser& p, TRoutineCode* code, Variant* frame,
              const std::vector<THtDebugState::TCodePlace>& places)
      : P(p), OuterLocal(p.LocalFunc) {
    P.GlobalsInFrame.GiveBack();
    const size_t calls = P.DebugStack.size();
    for (size_t k = calls; k-- > 0;) {
      TScriptFunc* f = P.DebugStack.begin()[k].Func;
      // The code running for call k: at the depth of k + 1 calls.
      TRoutineCode* running = nullptr;
      Variant* slots = nullptr;
      if (k + 1 == calls && code) {
        running = code;
        slots = frame;
      } else if (k + 1 < places.size()) {
        running = places[k + 1].Code;
        slots = places[k + 1].Frame;
      }
      if (!running || !slots || running->Func() != f || !running->Framed() || Shown(f))
        continue;
      Swap(*f, slots);
      Exposed.push_back({f, slots});
    }
    for (size_t k = calls; k-- > 0;) {
      if (IsScriptRoutine(P.DebugStack.begin()[k].Func)) {
        P.LocalFunc = P.DebugStack.begin()[k].Func;
        break;
      }
    }
  }
  ~TPausedView() {
    for (auto it = Exposed.rbegin(); it != Exposed.rend(); ++it) {
      Swap(*it->Func, it->Frame);
      MarkCells(it->Frame);
    }
    P.LocalFunc = OuterLocal;
    P.GlobalsInFrame.TakeAgain();
  }
  TPausedView(const TPausedView&) = delete;
  TPausedView& operator=(const TPausedView&) = delete;

private:
  struct TExposed {
    TScriptFunc* Func;
    Variant* Frame;
  };
  bool Shown(const TScriptFunc* f) const {
    return std::any_of(Exposed.begin(), Exposed.end(),
                       [f](const TExposed& e) { return e.Func == f; });
  }
  // A framed routine's variables are the first slots of its frame, in their order.
  static void Swap(TScriptFunc& f, Variant* slots) {
    for (int i = 0; i < f.LocalVars.Count(); ++i)
      std::swap(f.LocalVars[i].FValue, slots[i]);
  }
  THtScriptParser& P;
  TScriptFunc* OuterLocal;
  std::vector<TExposed> Exposed;
};

} // namespace

void SetLibraryDebugger(THtScriptDebugger* debugger) {
  gLibraryDebugger.store(debugger, std::memory_order_release);
}

THtScriptDebugger* THtScriptParser::Debugger() const {
  if (InstanceDebugger)
    return InstanceDebugger;
  return gLibraryDebugger.load(std::memory_order_acquire);
}

void THtScriptParser::Destroy(std::unique_ptr<THtScriptParser>& engine) {
  if (engine && engine->Paused())
    RaiseScriptError(u"Script is paused and cannot be destroyed", engine.get());
  engine.reset();
}

THtScriptUnit& THtScriptParser::DebugUnit(const std::u16string& unitName) {
  if (THtScriptUnit* unit = UnitbyName(unitName))
    return *unit;
  auto unit = std::make_unique<THtScriptUnit>(unitName, u"");
  THtScriptUnit& made = *unit;
  fUnits[made.Key()] = std::move(unit);
  return made;
}

THtBreakpoint* THtScriptParser::AddBreakPoint(const std::u16string& unitName, int line,
                                              int passCount, const std::u16string& condition) {
  THtBreakpoint* breakpoint = DebugUnit(unitName).AddBreakPoint(line, passCount, condition);
  UpdateStepChecks(DebuggerMode.load(std::memory_order_acquire));
  return breakpoint;
}

void THtScriptParser::RemoveBreakpoint(const std::u16string& unitName, int line) {
  DebugUnit(unitName).RemoveBreakpoint(line);
  UpdateStepChecks(DebuggerMode.load(std::memory_order_acquire));
}

void THtScriptParser::ToggleBreakpoint(const std::u16string& unitName, int line) {
  DebugUnit(unitName).ToggleBreakpoint(line);
  UpdateStepChecks(DebuggerMode.load(std::memory_order_acquire));
}

bool THtScriptParser::HasCodeAt(const std::u16string& unitName, int line) {
  return DebugUnit(unitName).HasCodeAt(line);
}

void THtScriptParser::StepOver() {
  fDebug->From = {CurrentLine(), CurrentPos(), CurrentUnit(), CallDepth};
  SetDebuggerMode(sdmStepOver);
}

void THtScriptParser::TraceInto() {
  fDebug->From = {CurrentLine(), CurrentPos(), CurrentUnit(), CallDepth};
  SetDebuggerMode(sdmTraceInto);
}

void THtScriptParser::RunUntilReturn() {
  fDebug->From = {CurrentLine(), CurrentPos(), CurrentUnit(), CallDepth};
  SetDebuggerMode(sdmUntilReturn);
}

void THtScriptParser::RuntoCursor(const std::u16string& unitName, int line) {
  fDebug->RunToUnit = &DebugUnit(unitName);
  fDebug->RunToLine = line;
  SetDebuggerMode(sdmGotoLine);
}

void THtScriptParser::RuntoFirstLine() {
  if (DebuggerMode.load(std::memory_order_acquire) != sdmDisabled)
    SetDebuggerMode(sdmGotoFirstLine);
}

void THtScriptParser::Continue() {
  SetDebuggerMode(sdmNone);
}

void THtScriptParser::SetDebuggerMode(THtScriptDebuggerMode mode) {
  // The code is switched before a paused thread may go on in it.
  UpdateStepChecks(mode);
  THtScriptDebuggerMode was;
  {
    // Under the lock that a paused thread waits with, so that its wake-up is not missed.
    std::lock_guard lock(fDebug->PauseLock);
    was = DebuggerMode.exchange(mode, std::memory_order_acq_rel);
  }
  fDebug->PauseWake.notify_all();
  THtScriptDebugger* d = Debugger();
  if (!d)
    return;
  if (mode == sdmPaused && was != sdmPaused)
    d->OnPause(*this);
  else if (was == sdmPaused && mode != sdmPaused)
    d->OnResume(*this);
}

void THtScriptParser::UpdateStepChecks(THtScriptDebuggerMode mode) {
  if (mode == sdmPaused)
    return; // the checks that led to the pause stay until a mode follows it
  bool watch = Steps(mode);
  for (auto it = fUnits.begin(); !watch && it != fUnits.end(); ++it)
    watch = it->second->BreakpointCount() > 0;
  if (watch == StepChecks)
    return;
  if (watch)
    fDebug->Places.clear();
  StepChecks = watch;
  std::lock_guard lock(CompiledCodes->Lock);
  for (TRoutineCode* code : CompiledCodes->Codes)
    code->Rethread(watch);
}

void THtScriptParser::NoteCodePlace(size_t depth, TRoutineCode* code, Variant* frame) {
  auto& places = fDebug->Places;
  if (depth >= places.size())
    places.resize(depth + 1);
  places[depth] = {code, frame};
}

void THtScriptParser::StepCheck(TScriptExpression& expression, TRoutineCode* code, Variant* frame) {
  const THtScriptDebuggerMode mode = DebuggerMode.load(std::memory_order_acquire);
  if (mode == sdmPaused || mode == sdmDisabled)
    return;
  THtDebugState& d = *fDebug;
  THtScriptUnit* unit = expression.ScriptUnit ? expression.ScriptUnit : MainUnit;
  const THtDebugState::TPlace here{expression.Line, expression.ScriptPos, unit, CallDepth};
  // A line is passed again when the check moves to it from elsewhere or back along it.
  const bool pass = here.Line != d.Last.Line || here.Unit != d.Last.Unit ||
                    here.Depth != d.Last.Depth || here.Pos <= d.Last.Pos;
  d.Last = here;
  const THtDebugState::TPlace& from = d.From;
  const bool otherLine = here.Line != from.Line || here.Unit != from.Unit;
  bool pause = false;
  switch (mode) {
  case sdmStepOver:
    // A routine stepped over runs to its end; its return to a caller pauses there.
    pause = here.Depth < from.Depth ||
            (here.Depth == from.Depth && (otherLine || here.Pos >= from.Pos));
    break;
  case sdmTraceInto:
    pause = otherLine || here.Pos >= from.Pos;
    break;
  case sdmGotoLine:
    pause = here.Line == d.RunToLine && here.Unit == d.RunToUnit;
    break;
  case sdmGotoFirstLine:
    pause = true;
    break;
  case sdmUntilReturn:
    pause = here.Depth < from.Depth;
    break;
  default:
    break;
  }
  if (pass && unit->BreakpointCount() > 0) {
    if (THtBreakpoint* b = unit->GetBreakpointAt(here.Line)) {
      ++b->Counter;
      if (!pause && b->Counter >= b->PassCount && ConditionHolds(*b, code, frame))
        pause = true;
    }
  }
  // Without a debugger nothing could end a pause.
  if (pause && Debugger())
    Pause(code, frame);
}

bool THtScriptParser::ConditionHolds(const THtBreakpoint& breakpoint, TRoutineCode* code,
                                     Variant* frame) {
  if (breakpoint.Condition.empty())
    return true;
  TPausedView view(*this, code, frame, fDebug->Places);
  // The script's own failure context stays as it was, whatever the condition does.
  TExceptionContext kept = TakeExceptionContext();
  bool holds = true; // a condition that cannot be worked out pauses, so that it is seen
  try {
    holds = Evaluate(breakpoint.Condition).AsBoolean();
  } catch (...) {
  }
  RestoreExceptionContext(std::move(kept));
  return holds;
}

void THtScriptParser::Pause(TRoutineCode* code, Variant* frame) {
  TPausedView view(*this, code, frame, fDebug->Places);
  SetDebuggerMode(sdmPaused);
  const bool uiThread = OnScriptUiThread();
  while (DebuggerMode.load(std::memory_order_acquire) == sdmPaused) {
    THtScriptDebugger* d = Debugger();
    if (!d) {
      // The debugger went away: nothing else could end the pause.
      SetDebuggerMode(sdmNone);
      break;
    }
    if (uiThread) {
      d->ProcessMessages();
      continue;
    }
    platform::Clock& clock = platform::Windows().GetClock();
    std::unique_lock lock(fDebug->PauseLock);
    clock.SleepUntil(lock, fDebug->PauseWake, clock.Now() + std::chrono::milliseconds(10),
                     [this] { return DebuggerMode.load(std::memory_order_acquire) != sdmPaused; });
  }
}

TExVariable* THtScriptParser::GetDebugVariable(std::u16string_view name) {
  for (const TCallEntry* e = DebugStack.end(); e != DebugStack.begin();) {
    --e;
    if (IsScriptRoutine(e->Func))
      if (TExVariable* v = e->Func->LocalVars.GetVariable(name, false))
        return v;
  }
  return FindVariable(name, false, false);
}

std::vector<THtDebugCall> THtScriptParser::GetDebugStack() const {
  std::vector<THtDebugCall> calls;
  const TCallEntry* first = DebugStack.begin();
  const size_t count = DebugStack.size();
  for (size_t k = 0; k < count; ++k) {
    TScriptFunc* f = first[k].Func;
    THtDebugCall call;
    call.Func = f;
    if (f->ScriptUnit && f->ScriptUnit != MainUnit)
      call.Name = f->ScriptUnit->ScriptUnitName() + u".";
    call.Name += f->Name;
    // Each routine stands where it called the next; the innermost where the script is.
    call.Line = k + 1 < count ? first[k + 1].Line : CurrentLine();
    calls.push_back(std::move(call));
  }
  return calls;
}

// ---------------------------------------------------------------------------------------------
// The debugger object's operations

bool THtScriptDebugger::Paused(THtScriptParser& engine) {
  return engine.Paused();
}

std::vector<uint8_t> THtScriptDebugger::GetLinesAttributes(THtScriptParser& engine,
                                                           const std::u16string& unitName) {
  THtScriptUnit* unit = engine.UnitbyName(unitName);
  return unit ? unit->GetLinesAttributes() : std::vector<uint8_t>();
}

void THtScriptDebugger::ToggleBreakpoint(THtScriptParser& engine, const std::u16string& unitName,
                                         int line) {
  engine.ToggleBreakpoint(unitName, line);
}

std::vector<THtBreakpoint> THtScriptDebugger::GetBreakpoints(THtScriptParser& engine,
                                                             const std::u16string& unitName) {
  std::vector<THtBreakpoint> breakpoints;
  if (THtScriptUnit* unit = engine.UnitbyName(unitName))
    for (int i = 0; i < unit->BreakpointCount(); ++i)
      breakpoints.push_back(*unit->GetBreakpoint(i));
  return breakpoints;
}

THtBreakpoint* THtScriptDebugger::SetBreakpoint(THtScriptParser& engine,
                                                const std::u16string& unitName, int line,
                                                int passCount, const std::u16string& condition) {
  return engine.AddBreakPoint(unitName, line, passCount, condition);
}

TExVariable* THtScriptDebugger::GetDebugVariable(THtScriptParser& engine,
                                                 const std::u16string& name) {
  return engine.GetDebugVariable(name);
}

TObject* THtScriptDebugger::GetDebugObject(uint32_t handle) {
  return ObjectOfHandle(handle);
}

void THtScriptDebugger::ContinueExecution(THtScriptParser& engine) {
  engine.Continue();
}

void THtScriptDebugger::RuntoCursor(THtScriptParser& engine, const std::u16string& unitName,
                                    int line) {
  engine.RuntoCursor(unitName, line);
}

void THtScriptDebugger::RunUntilReturn(THtScriptParser& engine) {
  engine.RunUntilReturn();
}

void THtScriptDebugger::StepOver(THtScriptParser& engine) {
  engine.StepOver();
}

void THtScriptDebugger::TraceInto(THtScriptParser& engine) {
  engine.TraceInto();
}

Variant THtScriptDebugger::Evaluate(THtScriptParser& engine, const std::u16string& expression) {
  return engine.Evaluate(expression);
}

std::vector<THtDebugCall> THtScriptDebugger::GetStack(THtScriptParser& engine) {
  return engine.GetDebugStack();
}

} // namespace qev::client
