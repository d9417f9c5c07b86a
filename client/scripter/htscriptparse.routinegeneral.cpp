// The general ways the run loop of compiled routine bodies falls back to, when an inline path's
// guard fails (a value of another kind, a hook, an error to raise), and the main program's
// globals the loop keeps in its frame.
#include "client/scripter/htscriptparse.hostcalls.h"
#include "client/scripter/htscriptparse.routinecode.h"
#include "client/scripter/htscriptparse.routinesteps.h"
#include "client/scripter/htscriptparse.statements.h"
#include "common/utf.h"

#include <utility>

namespace qev::client {

void TGlobalsInFrame::GiveBackNow() {
  if (Out++ > 0 || Abandoned)
    return;
  Swap();
}

void TGlobalsInFrame::Swap() {
  // The globals are the frame's first slots, in the order of their variables.
  Variant* slot = Frame;
  for (Variant* home : Code->fGlobalHomes)
    home->SwapWith(*slot++);
}

void TGlobalsInFrame::TakeAgainNow() {
  if (--Out > 0 || Abandoned)
    return;
  // A hook set meanwhile wants every read and write of a global: they stay in their variables.
  const THtScriptParser& p = Code->fParser;
  if (p.OnGetVar || p.OnSetVar) {
    // The run goes on in the code that reads them there (RESUME_MAIN), made here rather than in
    // the run loop, whose every hand-over would pay for a call it may make.
    Code->InVariables();
    Abandoned = true;
    return;
  }
  Swap();
}

namespace routine {

// Whether a hook the instruction may meet is set now (see MarkHooks).
[[gnu::noinline]] bool LiveForeignHooks(const TCodeInstr& in, const TCodeOperand* args) {
  auto set = [](const THtGetSetVarEvent* hook) { return hook && *hook; };
  if ((in.A.Var && set(in.A.Var->fGetHook)) || (in.B.Var && set(in.B.Var->fGetHook)) ||
      (in.TargetVar && (set(in.TargetVar->fGetHook) || set(in.TargetVar->fSetHook))))
    return true;
  for (int i = 0; args && i < in.ArgCount; ++i)
    if (args[i].Var && set(args[i].Var->fGetHook))
      return true;
  return false;
}

[[noreturn, gnu::cold, gnu::noinline]] void FailIn(THtScriptParser& p, TScriptExpression* at,
                                                   const EVariantError& e) {
  p.CurrentExpression = at;
  p.RuntimeError(common::Utf8ToUtf16(e.what()));
}

// An operand placed in a slot as the operator rules and calls expect it: a variable that is
// its own storage is the variable, a temporary is handed over, anything else is copied.
void Load(TSlot& slot, const TCodeOperand& o, Variant* frame) {
  if (o.Var)
    slot.Var = o.Var;
  else if (o.IsTemp)
    slot.Tmp = std::move(frame[o.Slot]);
  else
    slot.Tmp = Read(o, frame);
}

// The value of an expression that ends in a variable: its read hook runs, and an unassigned
// variable is an error.
void CheckVariableRead(THtScriptParser& p, TScriptExpression* at, const TCodeOperand& o,
                       const Variant* frame) {
  if (o.Var)
    o.Var->RunGetHook();
  if (o.Named && Read(o, frame).IsEmpty()) {
    p.CurrentExpression = at;
    p.RuntimeError(TScriptTokenizer::Format(u"Variable %s is not initialized", o.Named->Name));
  }
}

void GeneralOperation(THtScriptParser& p, const TCodeInstr& in, bool unary, Variant* frame) {
  TSlot left, right;
  Load(left, in.A, frame);
  if (!unary)
    Load(right, in.B, frame);
  p.CurrentExpression = in.Expr;
  try {
    ApplyOperator(p, in.Operation, left, unary ? nullptr : &right);
  } catch (const EVariantError& e) {
    FailIn(p, in.Expr, e);
  }
  MarkCells(frame);
  frame[in.Dest] = left.Var ? left.Var->FValue : std::move(left.Tmp);
}

// "x[i]" as the expression reads it: an array's element, a text's character, an object's
// default property, with its errors.
void GeneralElement(THtScriptParser& p, const TCodeInstr& in, Variant* frame) {
  TSlot slots[2];
  Load(slots[0], in.A, frame);
  Load(slots[1], in.B, frame);
  p.CurrentExpression = in.Expr;
  int sp = 2;
  try {
    THandOver handOver(p);
    CallHostMember(p, *in.Item, slots, sp);
  } catch (const EVariantError& e) {
    FailIn(p, in.Expr, e);
  }
  MarkCells(frame);
  frame[in.Dest] = slots[0].Var ? slots[0].Var->FValue : std::move(slots[0].Tmp);
}

bool GeneralTruth(THtScriptParser& p, const TCodeInstr& in, const Variant& value) {
  p.CurrentExpression = in.Expr;
  if (value.Type() == varBoolean)
    return value.RawInt() != 0;
  try {
    return value.AsBoolean();
  } catch (const EVariantError& e) {
    FailIn(p, in.Expr, e);
  }
}

// Stores the value of operand a into the instruction's variable.
void GeneralStore(THtScriptParser& p, const TCodeInstr& in, const TCodeOperand& a, Variant* frame) {
  p.CurrentExpression = in.Expr;
  CheckRead(p, in.Expr, a, frame);
  MarkCells(frame);
  const Variant& v = Read(a, frame);
  TExVariable& target = *in.TargetVar;
  try {
    if (in.TargetSlot >= 0) {
      // A variable of the frame takes values as the variable itself would (it has no hooks).
      Variant& slot = frame[in.TargetSlot];
      if (!target.KeepsAsIs(v))
        slot = ConvertToDeclared(v, target.DataType);
      else if (a.IsTemp)
        slot = std::move(frame[a.Slot]);
      else
        slot = v;
    } else if (a.IsTemp) {
      target.SetValue(std::move(frame[a.Slot]));
    } else {
      target.SetValue(v);
    }
  } catch (const EVariantError& e) {
    FailIn(p, in.Left, e);
  }
}

// "v := a op b" when a or b is not a 32-bit integer: the general operation, then the store.
void GeneralOperationTo(THtScriptParser& p, const TCodeInstr& in, Variant* frame) {
  GeneralOperation(p, in, false, frame);
  TCodeOperand result;
  result.Slot = in.Dest;
  result.At = in.DestAt;
  result.IsTemp = true;
  GeneralStore(p, in, result, frame);
}

// "+" of two texts: a text of the expression's own that nothing else holds grows in place, any
// other pair is joined into a new text.
void JoinTextsInto(const TCodeInstr& in, const Variant& a, const Variant& b, Variant* frame) {
  if (in.A.IsTemp && frame[in.A.Slot].AppendToOwnText(b.RawString())) {
    if (in.A.Slot != in.Dest) {
      MarkCells(frame);
      frame[in.Dest] = std::move(frame[in.A.Slot]);
    }
    return;
  }
  Variant joined = Variant::OfJoinedTexts(a.RawString(), b.RawString());
  MarkCells(frame);
  frame[in.Dest] = std::move(joined);
}

void StoreLeft(THtScriptParser& p, const TCodeInstr& in, Variant* frame) {
  if (in.A.Named)
    CheckRead(p, in.Expr, in.A, frame);
  p.CurrentExpression = in.Expr;
  auto& assignment = static_cast<TAssignStatement&>(*in.Stmt);
  Variant value = in.A.IsTemp ? std::move(frame[in.A.Slot]) : Read(in.A, frame);
  THandOver handOver(p);
  assignment.StoreIntoLeft(value);
}

// "v[i] := x" the way the assignment writes it. In a framed routine the statement works on the
// variable objects, which are lent the frame's values of the array and the index meanwhile.
namespace {

// "a[e] := v" where the code worked the index out: the element is written as the statement
// writes one, at that index, which is not worked out again (e may call routines).
void StoreAtWorkedIndex(THtScriptParser& p, const TCodeInstr& in, Variant& value, Variant* frame) {
  Variant index = std::move(frame[in.B.Slot]);
  auto store = [&] {
    TSlotRun run(p.RunStack, 3);
    TSlot* base = run.Base();
    base[0].Var = in.TargetVar;
    base[1].Set(std::move(index));
    int sp = 2;
    p.CurrentExpression = in.Left;
    try {
      AssignHostMember(p, *in.Item, base, sp, value, eoNone);
    } catch (const EVariantError& e) {
      FailIn(p, in.Left, e);
    }
  };
  // The main program's globals are back in their variables for it.
  if (in.TargetSlot < 0 || frame == p.GlobalsInFrame.Frame) {
    THandOver handOver(p);
    store();
    return;
  }
  // A routine's array in its frame is lent to its variable for the write.
  struct Lent {
    Variant& Home;
    Variant& Slot;
    Variant* Frame;
    ~Lent() {
      std::swap(Home, Slot);
      MarkCells(Frame);
    }
  } lent{in.TargetVar->FValue, frame[in.TargetSlot], frame};
  MarkCells(frame);
  std::swap(lent.Home, lent.Slot);
  store();
}

} // namespace

void StoreElementGeneral(THtScriptParser& p, const TCodeInstr& in, Variant* frame) {
  if (in.A.Named)
    CheckRead(p, in.Expr, in.A, frame);
  p.CurrentExpression = in.Expr;
  Variant value = in.A.IsTemp ? std::move(frame[in.A.Slot]) : Read(in.A, frame);
  if (in.B.IsTemp) {
    StoreAtWorkedIndex(p, in, value, frame);
    return;
  }
  auto& assignment = static_cast<TAssignStatement&>(*in.Stmt);
  TExVariable* index = in.B.Slot >= 0 ? in.B.Named : nullptr;
  // The main program's globals are back in their variables for the statement.
  if ((in.TargetSlot < 0 && !index) || frame == p.GlobalsInFrame.Frame) {
    THandOver handOver(p);
    assignment.StoreIntoLeft(value);
    return;
  }
  struct Lent {
    TExVariable& Array;
    Variant* Slot;
    TExVariable* Index;
    Variant Kept;
    Variant* Frame;
    ~Lent() {
      if (Slot)
        std::swap(Array.FValue, *Slot);
      if (Index)
        Index->FValue = std::move(Kept);
      MarkCells(Frame);
    }
  } lent{*in.TargetVar, in.TargetSlot >= 0 ? &frame[in.TargetSlot] : nullptr, index, {}, frame};
  MarkCells(frame);
  if (lent.Slot)
    std::swap(lent.Array.FValue, *lent.Slot);
  if (index) {
    lent.Kept = std::move(index->FValue);
    index->FValue = frame[in.B.Slot];
  }
  assignment.StoreIntoLeft(value);
}

// "v[i] := x" with x a variable or literal holding a number or Boolean: a copy of it goes where
// the statement writes an element in place. A value with a read hook, or none yet (whose error
// the general path raises), is left to the general path.
bool StoreCopyInPlace(const TCodeInstr& in, TAssignStatement& assignment, Variant* frame) {
  if (in.A.Var && in.A.Var->HasGetHook())
    return false;
  const Variant& v = Read(in.A, frame);
  const TVarType t = v.Type();
  if (t != varInteger && t != varDouble && t != varBoolean && t != varInt64)
    return false;
  Variant copy = v;
  return assignment.WriteElementInPlace(copy);
}

// A bound of a counting loop as a 32-bit integer, as the loop statement takes it.
int32_t BoundOf(THtScriptParser& p, const TCodeOperand& o, Variant* frame, TScriptExpression* e) {
  CheckRead(p, e, o, frame);
  const Variant& v = Read(o, frame);
  if (v.Type() == varInteger)
    return static_cast<int32_t>(v.RawInt());
  try {
    return v.AsInteger();
  } catch (const EVariantError& error) {
    FailIn(p, e, error);
  }
}

// Starts a counting loop; false when it has no pass.
bool ForStart(THtScriptParser& p, const TCodeInstr& in, Variant* frame) {
  auto& loop = static_cast<TForStatement&>(*in.Stmt);
  const int32_t from =
      in.Flag ? BoundOf(p, in.A, frame, loop.FromValue.get()) : loop.ConstFromValue;
  const int32_t to = BoundOf(p, in.B, frame, loop.ToValue.get());
  if (to < from)
    return false;
  TargetOf(in, frame).SetInt(varInteger, from);
  frame[in.Dest].SetInt(varInt64, int64_t{to} - from + 1);
  return true;
}

} // namespace routine

TScriptExitResult TRoutineCode::RunMain() {
  THtScriptParser& p = fParser;
  TGlobalsInFrame& globals = p.GlobalsInFrame;
  // A run inside the main program's own run (the script runs its engine again) and one that meets
  // the engine's hooks read the globals in their variables.
  const bool keep = fMainTree && !globals.Code && !p.OnGetVar && !p.OnSetVar;
  TRoutineCode& code = keep || !fMainTree ? *this : InVariables();
  TCodeFrame frame(code.FrameSize());
  if (!keep)
    return code.Run(frame.Slots());
  globals = {this, frame.Slots(), 1, false};
  globals.TakeAgain();
  // However the run ends, the globals are in their variables afterwards.
  struct TEnd {
    TGlobalsInFrame& Globals;
    ~TEnd() {
      if (Globals.Out == 0)
        Globals.GiveBack();
      Globals = {};
    }
  } end{globals};
  return Run(frame.Slots());
}

bool TRoutineCode::ReachesGlobals() {
  switch (fReachesGlobals) {
  case TReach::No:
    return false;
  case TReach::Yes:
  case TReach::Checking: // routines calling each other: taken to reach them
    return true;
  case TReach::Unknown:
    break;
  }
  fReachesGlobals = TReach::Checking;
  bool reaches = !fFramed;
  for (const TCodeOperand& o : fArgs)
    reaches = reaches || o.Var;
  for (const TCodeInstr& in : fCode) {
    if (reaches)
      break;
    reaches = in.A.Var || in.B.Var || (in.TargetVar && in.TargetSlot < 0);
    if (!reaches && in.Op == TCodeOp::Call) {
      TRoutineCode* callee = in.Func->Code(fParser);
      reaches = callee != this && (!callee || !callee->Framed() || callee->ReachesGlobals());
    }
  }
  fReachesGlobals = reaches ? TReach::Yes : TReach::No;
  return reaches;
}

} // namespace qev::client
