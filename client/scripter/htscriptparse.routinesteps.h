// What the loop running compiled routine bodies shares with the calls it makes: reading an
// operand, the hooks an instruction may meet, the globals handed back while other code runs, and
// the calls themselves. Only the files of the loop include this.
#pragma once

#include "client/scripter/htscriptparse.routinecode.h"

#include <cstddef>
#include <exception>

namespace qev::client {
class TAssignStatement;
}

// The run loop's small helpers are inlined into the code of every instruction that uses them
// (QEV_LOOP_INLINE). Sanitizer builds leave them to the compiler: instrumented and inlined into
// each of the loop's hundreds of instructions, they made the loop's object take minutes to build.
#ifdef QEV_SANITIZED_FRAMES
#define QEV_LOOP_INLINE inline
#else
#define QEV_LOOP_INLINE [[gnu::always_inline]] inline
#endif

namespace qev::client::routine {

// Code other than the compiled instructions runs (a statement or expression handed over, a host
// member, a routine called natively): the main program's globals are in their variables
// meanwhile.
struct THandOver {
  explicit THandOver(THtScriptParser& p) : Globals(p.GlobalsInFrame) { Globals.GiveBack(); }
  ~THandOver() { Globals.TakeAgain(); }
  THandOver(const THandOver&) = delete;
  THandOver& operator=(const THandOver&) = delete;
  TGlobalsInFrame& Globals;
};

// A slot of a frame by its byte offset (TCodeOperand::At).
QEV_LOOP_INLINE Variant& SlotAt(Variant* frame, int32_t at) {
  return *reinterpret_cast<Variant*>(reinterpret_cast<char*>(frame) + at);
}
QEV_LOOP_INLINE const Variant& SlotAt(const Variant* frame, int32_t at) {
  return *reinterpret_cast<const Variant*>(reinterpret_cast<const char*>(frame) + at);
}

QEV_LOOP_INLINE const Variant& Read(const TCodeOperand& o, const Variant* frame) {
  return o.Slot >= 0 ? SlotAt(frame, o.At) : *o.Abs;
}

bool LiveForeignHooks(const TCodeInstr& in, const TCodeOperand* args);
// Whether a hook the instruction may meet is set now (see MarkHooks).
QEV_LOOP_INLINE bool LiveHooks(const THtScriptParser& p, const TCodeInstr& in,
                               const TCodeOperand* args = nullptr) {
  if (!in.Hooked) [[likely]]
    return false;
  if (in.OwnHooks) [[likely]]
    return p.OnGetVar || p.OnSetVar;
  return LiveForeignHooks(in, args);
}

// A fault of the value model as the script error at the expression.
[[noreturn]] void FailIn(THtScriptParser& p, TScriptExpression* at, const EVariantError& e);
void Load(TSlot& slot, const TCodeOperand& o, Variant* frame);

// The variable an instruction writes: a slot of the frame, or the variable itself.
QEV_LOOP_INLINE Variant& TargetOf(const TCodeInstr& in, Variant* frame) {
  return in.TargetSlot >= 0 ? SlotAt(frame, in.TargetAt) : in.TargetVar->FValue;
}

// The general ways (htscriptparse.routinegeneral.cpp), taken where an inline path's guard fails.
// Each is kept out of the loop, whose hot paths stay small.
void CheckVariableRead(THtScriptParser& p, TScriptExpression* at, const TCodeOperand& o,
                       const Variant* frame);
// The value of an expression that ends in a variable: its read hook runs, and an unassigned
// variable is an error.
QEV_LOOP_INLINE void CheckRead(THtScriptParser& p, TScriptExpression* at, const TCodeOperand& o,
                               const Variant* frame) {
  if (o.Named) [[unlikely]]
    CheckVariableRead(p, at, o, frame);
}
void GeneralOperation(THtScriptParser& p, const TCodeInstr& in, bool unary, Variant* frame);
void GeneralElement(THtScriptParser& p, const TCodeInstr& in, Variant* frame);
bool GeneralTruth(THtScriptParser& p, const TCodeInstr& in, const Variant& value);
void GeneralStore(THtScriptParser& p, const TCodeInstr& in, const TCodeOperand& a, Variant* frame);
void GeneralOperationTo(THtScriptParser& p, const TCodeInstr& in, Variant* frame);
void JoinTextsInto(const TCodeInstr& in, const Variant& a, const Variant& b, Variant* frame);
void StoreLeft(THtScriptParser& p, const TCodeInstr& in, Variant* frame);
void StoreElementGeneral(THtScriptParser& p, const TCodeInstr& in, Variant* frame);
bool StoreCopyInPlace(const TCodeInstr& in, TAssignStatement& assignment, Variant* frame);
bool ForStart(THtScriptParser& p, const TCodeInstr& in, Variant* frame);

// The calls (htscriptparse.routinecalls.cpp).
void PassArguments(THtScriptParser& p, const TCodeInstr& in, const TCodeOperand* operands,
                   Variant* frame, Variant* slots);
void PassBack(const TCodeInstr& in, const TCodeOperand* operands, Variant* frame, Variant* slots);
void CallHost(THtScriptParser& p, const TCodeInstr& in, const TCodeOperand* operands,
              Variant* frame);
void ShrinkGrowingTexts(THtScriptParser& p, size_t base);
void CallMember(THtScriptParser& p, const TCodeInstr& in, const TCodeOperand* operands,
                Variant* frame);
void CallRoutine(THtScriptParser& p, const TCodeInstr& in, const TCodeOperand* operands,
                 Variant* frame);
TScriptExitResult RunHandedOver(THtScriptParser& p, TScriptStatement& s);
void EvaluateHandedOver(THtScriptParser& p, TScriptExpression& e, Variant& into);
std::exception_ptr EndRoutineByError(THtScriptParser& p, std::exception_ptr error);

// The debugger's check before an instruction while it watches (htscriptparse.routinewatch.cpp):
// notes where the code of each call depth stands, and checks at an expression's first
// instruction. `depth` is the number of calls running.
void WatchStep(THtScriptParser& p, const TCodeInstr& in, TRoutineCode* code, Variant* frame,
               size_t depth);

} // namespace qev::client::routine
