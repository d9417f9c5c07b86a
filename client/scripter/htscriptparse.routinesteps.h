// What the loop running compiled routine bodies shares with the calls it makes: reading an
// operand, the hooks an instruction may meet, the globals handed back while other code runs, and
// the calls themselves. Only the two files of the loop include this.
#pragma once

#include "client/scripter/htscriptparse.routinecode.h"

#include <cstddef>
#include <exception>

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

[[gnu::always_inline]] inline const Variant& Read(const TCodeOperand& o, const Variant* frame) {
  return o.Slot >= 0 ? frame[o.Slot] : *o.Abs;
}

bool LiveForeignHooks(const TCodeInstr& in, const TCodeOperand* args);
// Whether a hook the instruction may meet is set now (see MarkHooks).
[[gnu::always_inline]] inline bool LiveHooks(const THtScriptParser& p, const TCodeInstr& in,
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

} // namespace qev::client::routine
