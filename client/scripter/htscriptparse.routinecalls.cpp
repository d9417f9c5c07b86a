// Calls from compiled routine bodies: the arguments passed into a frame and back, library
// routines and members of objects, routines run natively, and what a failing call leaves.
#include "client/scripter/htscriptparse.hostcalls.h"
#include "client/scripter/htscriptparse.routinecode.h"
#include "client/scripter/htscriptparse.routinesteps.h"
#include "client/scripter/htscriptparse.statements.h"
#include "common/utf.h"

#include <exception>
#include <utility>

namespace qev::client::routine {

namespace {

// Whether the argument of var parameter i is a variable of the calling frame that moves into
// the call rather than being shared with it: an array (which a shared one would copy on the
// routine's first write into it) the parameter takes as it is, that no other argument names.
// Nothing else can read the caller's frame while the routine runs; its value comes back after.
[[gnu::noinline]] bool MovesIntoCall(const TCodeInstr& in, const TCodeOperand* operands,
                                     const Variant* frame, int i) {
  const TCodeOperand& o = operands[i];
  if (o.Var || o.IsTemp || o.Slot < 0 || o.Local < 0 || !frame[o.Slot].IsArray() ||
      !ParameterKeeps(frame[o.Slot], in.Params[i].ParamType))
    return false;
  for (int j = 0; j < in.ArgCount; ++j)
    if (j != i && !operands[j].Var && !operands[j].IsTemp && operands[j].Slot == o.Slot)
      return false;
  return true;
}

// An argument that cannot be passed fails the call as an error inside the routine does where it
// runs as statements: with the routine on the call stack, a fault of the value model made a
// script error there.
[[noreturn]] [[gnu::noinline]] void FailPassingArguments(THtScriptParser& p, const TCodeInstr& in,
                                                         std::exception_ptr error) {
  TCallFrame call(p, in.Func, in.Line);
  std::rethrow_exception(EndRoutineByError(p, error));
}

// The arguments of a call of a framed routine, straight into its fresh frame (converted as a
// call converts them). Plain values are taken as they are; the frame is marked when a slot may
// get a text or an array. Arguments that move into the call move last, when nothing can fail.
void PassArgumentsIntoFrame(const THtScriptParser& p, const TCodeInstr& in,
                            const TCodeOperand* operands, Variant* frame, Variant* slots) {
  auto convert = [&](int i) {
    const TFuncParam& param = in.Params[i];
    Variant& value = slots[i];
    if (value.Type() != param.ParamType || value.IsEmptyOrNull()) [[unlikely]] {
      MarkCells(slots);
      TScriptFunc::ConvertArgument(param, value);
    }
  };
  auto pass = [&](int i) {
    const TCodeOperand& o = operands[i];
    if (o.Var) [[unlikely]]
      o.Var->RunGetHook();
    const Variant& source = Read(o, frame);
    Variant& value = slots[i];
    if (!source.HoldsCell() && !value.HoldsCell()) [[likely]] {
      value.AssignPlain(source);
    } else {
      MarkCells(slots);
      if (o.IsTemp)
        value = std::move(frame[o.Slot]);
      else
        value = source;
    }
    convert(i);
  };
  if (in.PlainArguments && !LiveHooks(p, in, operands)) [[likely]] {
    // A number or Boolean of the parameter's own type holds no cell and needs no conversion.
    // Read once: the stores below may not be assumed to leave them as they were.
    const int count = in.ArgCount;
    const TFuncParam* params = in.Params;
    for (int i = 0; i < count; ++i) {
      const Variant& source = Read(operands[i], frame);
      Variant& value = slots[i];
      if (source.Type() == params[i].ParamType && !value.HoldsCell()) [[likely]]
        value.AssignPlain(source);
      else
        pass(i);
    }
    return;
  }
  uint32_t moving = 0;
  for (int i = 0; i < in.ArgCount; ++i) {
    if (in.WritesBack && in.Params[i].VarFlag && MovesIntoCall(in, operands, frame, i))
        [[unlikely]] {
      moving |= uint32_t{1} << i;
      continue;
    }
    pass(i);
  }
  // Parameters the call leaves out take their defaults.
  for (int i = in.ArgCount; i < in.ParamTotal; ++i) {
    MarkCells(slots);
    slots[i] = in.Params[i].DefaultValue;
    convert(i);
  }
  for (; moving; moving &= moving - 1) {
    const int i = std::countr_zero(moving);
    MarkCells(slots);
    slots[i] = std::move(frame[operands[i].Slot]);
  }
}

} // namespace

// The same, failing as FailPassingArguments says.
[[gnu::noinline]] void PassArguments(THtScriptParser& p, const TCodeInstr& in,
                                     const TCodeOperand* operands, Variant* frame, Variant* slots) {
  try {
    PassArgumentsIntoFrame(p, in, operands, frame, slots);
  } catch (...) {
    FailPassingArguments(p, in, std::current_exception());
  }
}

// A var parameter given a variable writes its last value back into it.
void PassBack(const TCodeInstr& in, const TCodeOperand* operands, Variant* frame, Variant* slots) {
  const TScriptFunc& f = *in.Func;
  const int params = static_cast<int>(f.Params.size());
  for (int i = 0; i < params && i < in.ArgCount; ++i) {
    if (!f.Params[i].VarFlag)
      continue;
    const TCodeOperand& o = operands[i];
    if (o.Var)
      o.Var->FValue = std::move(slots[i]);
    else if (o.Slot >= 0 && !o.IsTemp)
      frame[o.Slot] = std::move(slots[i]);
  }
}

namespace {

// A call of a framed routine through a native call (the call depth is at its limit: the frame
// makes the error).
void CallFramed(THtScriptParser& p, const TCodeInstr& in, const TCodeOperand* operands,
                Variant* frame, TRoutineCode& code) {
  TScriptFunc& f = *in.Func;
  TCodeFrame callee(code.FrameSize());
  Variant* slots = callee.Slots();
  PassArguments(p, in, operands, frame, slots);
  // A var parameter's writes reach the caller also when an error ends the routine.
  try {
    TCallFrame call(p, &f, in.Expr->Line);
    THandOver handOver(p);
    try {
      code.RunCall(f, slots, frame[in.Dest]);
    } catch (ScriptException& e) {
      p.CompleteError(e);
      throw;
    } catch (const EVariantError& e) {
      p.RuntimeError(common::Utf8ToUtf16(e.what()));
    }
  } catch (...) {
    PassBack(in, operands, frame, slots);
    throw;
  }
  PassBack(in, operands, frame, slots);
}

// A call of any other script routine, through the slots every caller passes.
void CallThroughSlots(THtScriptParser& p, const TCodeInstr& in, const TCodeOperand* operands,
                      Variant* frame) {
  // The argument slots come from the engine's run stack, as an expression's call takes them.
  const int count = in.ArgCount;
  TSlotRun run(p.RunStack, count);
  TSlot* args = run.Base();
  const int params = static_cast<int>(in.Func->Params.size());
  auto givesBack = [&](int i) {
    const TCodeOperand& o = operands[i];
    return in.WritesBack && i < params && in.Func->Params[i].VarFlag && !o.Var && o.Slot >= 0 &&
           !o.IsTemp;
  };
  for (int i = 0; i < count; ++i) {
    args[i].Var = nullptr;
    // The routine takes over what it is given in a temporary (see TScriptFunc::RunScript).
    if (givesBack(i) && MovesIntoCall(in, operands, frame, i))
      args[i].Tmp = std::move(frame[operands[i].Slot]);
    else
      Load(args[i], operands[i], frame);
  }
  // A var parameter given a variable of this frame writes back into it, also when an error ends
  // the routine.
  auto passBack = [&] {
    if (!in.WritesBack) [[likely]]
      return;
    for (int i = 0; i < count; ++i)
      if (givesBack(i))
        frame[operands[i].Slot] = std::move(args[i].Tmp);
  };
  try {
    THandOver handOver(p);
    in.Func->Run(p, nullptr, args, count, frame[in.Dest]);
  } catch (...) {
    passBack();
    throw;
  }
  passBack();
}

// The arguments of a host routine that sees only them, in slots: a variable of the frame is lent
// to its variable object for the call (and given back after it, also when it fails), so the
// routine reads and writes it as the variable it is. Each is lent once, however many arguments
// name it (a routine that writes into a variable takes one of its first few arguments).
class TLentArguments {
public:
  TLentArguments(const TCodeOperand* operands, int count, TSlot* args, Variant* frame)
      : fOperands(operands), fFrame(frame) {
    for (int i = 0; i < count; ++i) {
      const TCodeOperand& o = operands[i];
      args[i].Var = nullptr;
      if (o.Slot < 0 || o.IsTemp || !o.Named || o.Var) {
        Load(args[i], o, frame);
        continue;
      }
      bool named = false;
      for (uint64_t m = fMask; m && !named; m &= m - 1)
        named = operands[std::countr_zero(m)].Named == o.Named;
      if (!named && i >= 64) {
        Load(args[i], o, frame);
        continue;
      }
      if (!named) {
        fMask |= uint64_t{1} << i;
        Swap(i);
      }
      args[i].Var = o.Named;
    }
  }
  ~TLentArguments() {
    for (uint64_t m = fMask; m; m &= m - 1)
      Swap(std::countr_zero(m));
    if (fMask)
      MarkCells(fFrame);
  }
  TLentArguments(const TLentArguments&) = delete;
  TLentArguments& operator=(const TLentArguments&) = delete;

private:
  void Swap(int i) const { fOperands[i].Named->FValue.SwapWith(fFrame[fOperands[i].Slot]); }
  const TCodeOperand* fOperands;
  Variant* fFrame;
  uint64_t fMask = 0;
};

} // namespace

// A call of a library routine through the slots every caller passes, its arguments lent.
[[gnu::noinline]] void CallHost(THtScriptParser& p, const TCodeInstr& in,
                                const TCodeOperand* operands, Variant* frame) {
  const int count = in.ArgCount;
  TSlotRun run(p.RunStack, std::max(count, 1));
  TSlot* args = run.Base();
  TLentArguments lent(operands, count, args, frame);
  Variant result;
  p.CurrentExpression = in.Expr;
  try {
    if (in.MemberFunc) [[likely]]
      RunHostRoutine(p, *in.MemberFunc, args, count, result);
    else
      in.Func->Run(p, nullptr, args, count, result);
  } catch (...) {
    if (p.ExceptionLine == 0)
      p.ExceptionLine = in.Expr->Line;
    throw;
  }
  p.CurrentExpression = in.Expr;
  MarkCells(frame);
  // The arguments collapse into one value: the result, or else the first argument.
  if (!result.IsEmpty() || in.Func->ResultType != varEmpty) {
    frame[in.Dest] = std::move(result);
    return;
  }
  if (count == 0) {
    frame[in.Dest].Clear();
    return;
  }
  TSlot& first = args[0];
  if (!first.Var) {
    frame[in.Dest] = std::move(first.Tmp);
    return;
  }
  // A variable as the whole expression's value must hold one, as when the expression reads it.
  if (in.Final) {
    first.Var->RunGetHook();
    if (first.Var->FValue.IsEmpty())
      p.RuntimeError(TScriptTokenizer::Format(u"Variable %s is not initialized", first.Var->Name));
  }
  // A statement lets its value go: a copy kept in the frame would share the variable's array or
  // text, and its next write in place (SetLength, then an element) would copy it whole.
  if (in.Discarded)
    frame[in.Dest].Clear();
  else
    frame[in.Dest] = first.Var->FValue;
}

// Takes back what the chains of "+" growing texts in place above `base` added: they stopped
// midway, and their variables keep the values they had.
[[gnu::noinline]] void ShrinkGrowingTexts(THtScriptParser& p, size_t base) {
  auto& growing = p.GrowingTexts;
  while (growing.size() > base) {
    const THtScriptParser::TGrowingText g = growing.back();
    growing.pop_back();
    g.Text->MutableString().resize(g.Length);
  }
}

namespace {

// A host routine or member called from compiled code: a value error is a runtime error at the
// call's expression; any other failure leaves with the call's line, unless a deeper one is set.
template <class Call>
QEV_LOOP_INLINE void GuardHostCall(THtScriptParser& p, const TCodeInstr& in, Call&& call) {
  try {
    call();
  } catch (const EVariantError& e) {
    FailIn(p, in.Expr, e);
  } catch (...) {
    if (p.ExceptionLine == 0)
      p.ExceptionLine = in.Expr->Line;
    throw;
  }
}

// A member of an object that went to a host routine last time, called straight when the object
// is of the same C++ type (what CallHostMember would find again); false leaves the call, nothing
// done, to CallHostMember. Either way the item's value ends in the target's slot.
bool CallHostMemberDirect(THtScriptParser& p, const TCodeInstr& in, TSlot* slots, int& sp) {
  const int n = in.Item->ParamCount;
  if (in.ArgCount != n + 1)
    return false;
  TSlot& target = slots[0];
  if (target.Var && target.Var->HasGetHook())
    return false;
  const Variant& value = target.Get();
  TObject* object = value.Type() == varObject ? value.AsObject() : nullptr;
  if (!object)
    return false;
  const std::type_info& type = typeid(*object);
  if (!in.MemberFunc || in.MemberType != &type) {
    // The site resolves the first call (which may free the object); the instruction keeps what
    // it found for the next ones.
    in.MemberFunc = nullptr;
    CallHostMember(p, *in.Item, slots, sp);
    if (THtHostFunc* f = DirectHostMember(p, *in.Item, type)) {
      in.MemberFunc = f;
      in.MemberType = &type;
    }
    return true;
  }
  Variant result;
  RunHostFunc(p, *in.MemberFunc, object, slots + 1, n, result);
  sp -= n;
  target.Set(std::move(result));
  return true;
}

// A host member that sees only its arguments, of an object of the type it was found for: called
// with its arguments lent, the main program's other globals left in the frame; false when the
// call is not one of those (nothing done).
bool CallMemberWithArguments(THtScriptParser& p, const TCodeInstr& in, const TCodeOperand* operands,
                             Variant* frame) {
  THtHostFunc* f = in.MemberFunc;
  const int count = in.ArgCount;
  if (!f || !f->SeesOnlyArguments || count != in.Item->ParamCount + 1 || LiveHooks(p, in, operands))
    return false;
  const TCodeOperand& t = operands[0];
  const Variant& value = t.Var ? t.Var->FValue : Read(t, frame);
  TObject* object = value.Type() == varObject ? value.AsObject() : nullptr;
  if (!object || &typeid(*object) != in.MemberType)
    return false;
  TSlotRun run(p.RunStack, count);
  TSlot* slots = run.Base();
  Variant result;
  p.CurrentExpression = in.Expr;
  {
    TLentArguments lent(operands, count, slots, frame);
    GuardHostCall(p, in, [&] { RunHostFunc(p, *f, object, slots + 1, count - 1, result); });
  }
  p.CurrentExpression = in.Expr;
  MarkCells(frame);
  frame[in.Dest] = std::move(result);
  return true;
}

} // namespace

// A member of an object or a class, as the expression calls it (CallHostMember), with the main
// program's globals in their variables: a global the program keeps in its frame is passed as
// the variable it is.
[[gnu::noinline]] void CallMember(THtScriptParser& p, const TCodeInstr& in,
                                  const TCodeOperand* operands, Variant* frame) {
  if (CallMemberWithArguments(p, in, operands, frame))
    return;
  const int count = in.ArgCount;
  TSlotRun run(p.RunStack, std::max(count, 1));
  TSlot* slots = run.Base();
  p.CurrentExpression = in.Expr;
  int sp = count;
  {
    THandOver handOver(p);
    for (int i = 0; i < count; ++i) {
      const TCodeOperand& o = operands[i];
      slots[i].Var = nullptr;
      if (o.Named && !o.Var && !o.IsTemp && o.Slot >= 0 && o.Local < 0)
        slots[i].Var = o.Named;
      else
        Load(slots[i], o, frame);
    }
    GuardHostCall(p, in, [&] {
      if (!CallHostMemberDirect(p, in, slots, sp))
        CallHostMember(p, *in.Item, slots, sp);
    });
    p.CurrentExpression = in.Expr;
    TSlot& out = slots[sp - 1];
    MarkCells(frame);
    if (!out.Var) {
      frame[in.Dest] = std::move(out.Tmp);
    } else {
      // A variable as the whole expression's value must hold one, as when the expression reads
      // it.
      if (in.Final) {
        out.Var->RunGetHook();
        if (out.Var->FValue.IsEmpty())
          p.RuntimeError(
              TScriptTokenizer::Format(u"Variable %s is not initialized", out.Var->Name));
      }
      if (in.Discarded)
        frame[in.Dest].Clear();
      else
        frame[in.Dest] = out.Var->FValue;
    }
  }
}

namespace {

TRoutineCode* CalleeOf(THtScriptParser& p, const TCodeInstr& in) {
  if (!in.CalleeKnown) {
    in.Callee = in.Func->Code(p);
    in.CalleeKnown = true;
    in.DirectCall = in.Callee && in.Callee->Framed() && in.Callee->Engine() == &p;
    in.CalleeReachesGlobals = !in.DirectCall || in.Callee->ReachesGlobals();
  }
  return in.Callee;
}

} // namespace

[[gnu::noinline]] void CallRoutine(THtScriptParser& p, const TCodeInstr& in,
                                   const TCodeOperand* operands, Variant* frame) {
  p.CurrentExpression = in.Expr;
  MarkCells(frame);
  try {
    TRoutineCode* code = CalleeOf(p, in);
    if (code && code->Framed())
      CallFramed(p, in, operands, frame, *code);
    else
      CallThroughSlots(p, in, operands, frame);
  } catch (...) {
    if (p.ExceptionLine == 0)
      p.ExceptionLine = in.Expr->Line;
    throw;
  }
  p.CurrentExpression = in.Expr;
}

// A statement or an expression handed over runs with the main program's globals in their
// variables.
[[gnu::noinline]] TScriptExitResult RunHandedOver(THtScriptParser& p, TScriptStatement& s) {
  THandOver handOver(p);
  return s.Run();
}
[[gnu::noinline]] void EvaluateHandedOver(THtScriptParser& p, TScriptExpression& e, Variant& into) {
  THandOver handOver(p);
  e.Calc(into);
}

// What a native call does with an error that ends the routine, for a routine that ends by it
// without one: the error is completed with the engine's position, a fault of the value model
// becomes a script error.
std::exception_ptr EndRoutineByError(THtScriptParser& p, std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (ScriptException& e) {
    p.CompleteError(e);
  } catch (const EVariantError& e) {
    try {
      p.RuntimeError(common::Utf8ToUtf16(e.what()));
    } catch (...) {
      return std::current_exception();
    }
  } catch (...) {
  }
  return error;
}

} // namespace qev::client::routine
