// Compiled code under the debugger: each piece of an engine's code is listed while it lives, and
// while the debugger watches every instruction goes through its check before its own code, which
// is switched back when it stops watching. Code that no debugger watches runs as it always does.
#include "client/scripter/htscriptparse.routinecode.h"
#include "client/scripter/htscriptparse.routinesteps.h"

#include <algorithm>
#include <atomic>

namespace qev::client {

namespace {

// Where the run loop has its code for each op and its debugger's check: learnt when code is first
// threaded (the loop's labels exist only inside it).
std::atomic<const void* const*> gLabels{nullptr};
std::atomic<const void*> gWatch{nullptr};

// The op whose code an instruction runs as once its first run has made it what it is: a fast call
// the code for its number of arguments, and the addition that makes the one argument of such a
// call the code that goes straight into it (as the Call's own code chooses them).
TCodeOp ThreadedOp(const std::vector<TCodeInstr>& code, const std::vector<TCodeOperand>& args,
                   size_t i) {
  const TCodeInstr& in = code[i];
  if (in.Op == TCodeOp::Call && in.FastCall)
    return static_cast<TCodeOp>(static_cast<int>(TCodeOp::CallFast0) + in.ArgCount);
  const bool adds = in.Op == TCodeOp::AddImmediate, subtracts = in.Op == TCodeOp::SubtractImmediate;
  if ((adds || subtracts) && i + 1 < code.size()) {
    const TCodeInstr& call = code[i + 1];
    if (call.Op == TCodeOp::Call && call.FastCall && call.ArgCount == 1 &&
        call.FastArgType[0] == varInteger) {
      const TCodeOperand& argument = args[static_cast<size_t>(call.ArgFirst)];
      if (argument.IsTemp && argument.Slot == in.Dest)
        return adds ? TCodeOp::AddImmediateThenCall : TCodeOp::SubtractImmediateThenCall;
    }
  }
  return in.Op;
}

} // namespace

TRoutineCode::TRoutineCode(THtScriptParser& parser)
    : fParser(parser), fListedIn(parser.CompiledCodes) {
  std::lock_guard lock(fListedIn->Lock);
  fListedIn->Codes.push_back(this);
}

TRoutineCode::~TRoutineCode() {
  std::lock_guard lock(fListedIn->Lock);
  auto& codes = fListedIn->Codes;
  codes.erase(std::find(codes.begin(), codes.end(), this));
}

void TRoutineCode::Thread(const void* const* handlers, const void* watch, bool watching) {
  gLabels.store(handlers, std::memory_order_relaxed);
  gWatch.store(watch, std::memory_order_relaxed);
  for (const TCodeInstr& in : fCode) {
    in.Handler = watching ? watch : handlers[static_cast<size_t>(in.Op)];
    in.Args = fArgs.data() + in.ArgFirst;
  }
  fThreaded = true;
}

void TRoutineCode::Rethread(bool watch) {
  const void* const* labels = gLabels.load(std::memory_order_relaxed);
  if (!fThreaded || !labels)
    return;
  const void* check = gWatch.load(std::memory_order_relaxed);
  for (size_t i = 0; i < fCode.size(); ++i)
    fCode[i].Handler = watch ? check : labels[static_cast<size_t>(ThreadedOp(fCode, fArgs, i))];
}

namespace routine {

void WatchStep(THtScriptParser& p, const TCodeInstr& in, TRoutineCode* code, Variant* frame,
               size_t depth) {
  p.NoteCodePlace(depth, code, frame);
  if (!in.StepPoint)
    return;
  p.CurrentExpression = in.Expr;
  p.StepCheck(*in.Expr, code, frame);
}

} // namespace routine

} // namespace qev::client
