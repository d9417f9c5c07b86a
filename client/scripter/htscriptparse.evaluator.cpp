// Evaluation of a compiled expression on the engine's run stack: literals, variables, calls,
// members, inline statements and the writing of assignment targets.
#include "client/scripter/htscriptparse.hostcalls.h"
#include "client/scripter/htscriptparse.nodes.h"
#include "client/scripter/htscriptparse.statements.h"
#include "common/utf.h"

namespace qev::client {

// Computes the value of a compiled expression, or writes AssignVar to the target that an
// assignment's left side describes. Calc compiles on first use, tries the direct forms for a
// constant, a variable or a binary integer operation, then the expression tree, and falls back to
// running the postfix items through Execute. Values travel in slots of the parser's run stack; a
// slot with Var set stands for that variable, otherwise its value is in Tmp. Calls can run other
// expressions on the same parser, so CurrentExpression is set back after them.
void TScriptExpression::Fail(const char* message) {
  fParser->RuntimeError(common::Utf8ToUtf16(message));
}

// Variant errors become script run-time errors tied to this expression. Other exceptions pass
// through unchanged; the line is noted only while ExceptionLine is still 0, so when nested
// expressions unwind, the innermost one's line is kept.
template <typename Body> void TScriptExpression::Guarded(Body&& body) {
  THtScriptParser& p = *fParser;
  try {
    body();
  } catch (const EVariantError& e) {
    p.CurrentExpression = this;
    Fail(e.what());
  } catch (...) {
    if (p.ExceptionLine == 0)
      p.ExceptionLine = Line;
    throw;
  }
}

void TScriptExpression::TakeValue(TSlot& slot, Variant& result) {
  if (!slot.Var) {
    result = std::move(slot.Tmp);
    return;
  }
  // The get hook has to run before the empty test, since it may be what supplies the value. The
  // variable's value is then copied, while a temporary above can be moved out.
  slot.Var->RunGetHook();
  if (slot.Var->FValue.IsEmpty())
    fParser->RuntimeError(
        TScriptTokenizer::Format(u"Variable %s is not initialized", slot.Var->Name));
  result = slot.Var->FValue;
}

void TScriptExpression::Calc(Variant& result) {
  if (!fCompiled)
    Compile();
  THtScriptParser& p = *fParser;
  p.CurrentExpression = this;
  if (p.HaltFlag)
    return;
  // An assignment's left side is written, not a step of its own: its value was checked.
  if (p.StepChecks && !fIsAssign) [[unlikely]]
    p.StepCheck(*this, nullptr, nullptr);
  p.LastPos = ScriptPos;
  const int count = ItemsCount();
  if (count == 0) {
    if (!fIsAssign)
      result.Clear();
    return;
  }
  if (!fIsAssign) {
    switch (fForm) {
    case TForm::Const:
      result = fItems[0].Value;
      return;
    case TForm::Var: {
      TSlot s;
      s.Var = fItems[0].Variable;
      TakeValue(s, result);
      return;
    }
    case TForm::Binary:
      if (TryIntegerBinary(result))
        return;
      break;
    default:
      break;
    }
    // The flag is set before building, so an expression for which BuildTree gives null is not
    // tried again and goes to Execute from then on.
    if (!fTreeBuilt) [[unlikely]] {
      fTreeBuilt = true;
      fTree = BuildTree();
    }
    TSlot s;
    if (fTree) {
      Guarded([&] { fTree->Eval(s); });
      TakeValue(s, result);
      return;
    }
    TSlotRun run(p.RunStack, fDepth);
    TSlot* base = run.Base();
    int sp = 0;
    Guarded([&] {
      Execute(base, sp, 0, count);
      if (sp != 1)
        p.RuntimeError(u"Error in expression");
    });
    TakeValue(base[0], result);
    return;
  }
  TSlotRun run(p.RunStack, fDepth);
  TSlot* base = run.Base();
  int sp = 0;
  Guarded([&] {
    // The last item is the target itself and is not evaluated. For a[i] the items are a, i and
    // "[": the first two fill slots, then AssignTarget uses them to write through "[".
    Execute(base, sp, 0, count - 1);
    p.CurrentExpression = this;
    AssignTarget(fItems[count - 1], base, sp);
  });
}

// Handles "v := v + x" for text by growing v in place. False means nothing was evaluated and the
// caller must take the ordinary path; true means the step is finished, which includes a halted
// script.
bool TScriptExpression::CalcAppendTo(TExVariable& target) {
  if (!fCompiled)
    Compile();
  if (!fAppendForm || fItems[0].Variable != &target || target.FValue.Type() != varUString)
    return false;
  THtScriptParser& p = *fParser;
  p.CurrentExpression = this;
  if (p.HaltFlag)
    return true;
  if (p.StepChecks) [[unlikely]]
    p.StepCheck(*this, nullptr, nullptr);
  p.LastPos = ScriptPos;
  TSlotRun run(p.RunStack, fDepth);
  TSlot* base = run.Base();
  // Slot 0 is filled by hand with the target, so execution starts at item 1 and leaves out the
  // final plus. Exactly two slots must then be in use: the target and the added value.
  int sp = 1;
  base[0].Var = &target;
  Guarded([&] {
    Execute(base, sp, 1, fItems.size() - 1);
    if (sp != 2)
      p.RuntimeError(u"Error in expression");
    target.RunGetHook();
    if (base[1].Var)
      base[1].Var->RunGetHook();
    const Variant& added = base[1].Get();
    const TVarType declared = target.DataType;
    // The types are tested again here because evaluating the operand or running a hook may have
    // changed either value since the check on entry.
    if (target.FValue.Type() == varUString && added.Type() == varUString &&
        (declared == varEmpty || declared == varVariant || declared == varUString)) {
      // The text grows where it is instead of being copied into a new one.
      std::u16string& text = target.FValue.MutableString();
      if (text.size() + added.RawString().size() > MaxTextLength)
        Fail("Text too long");
      text.append(added.RawString());
      target.RunSetHook();
      return;
    }
    ApplyOperator(p, eoPlus, base[0], &base[1]);
    target.SetValue(base[0].Get());
  });
  return true;
}

// Runs items from up to, but not including, to. sp counts the slots in use, so base[sp - 1] is the
// top. For 5 - 3 the two literals fill slots 0 and 1, the minus puts 2 into slot 0, and sp drops
// from 2 to 1.
void TScriptExpression::Execute(TSlot* base, int& sp, size_t from, size_t to) {
  THtScriptParser& p = *fParser;
  const TExItem* items = fItems.data();
  for (size_t i = from; i < to; ++i) {
    const TExItem& item = items[i];
    switch (item.ItemType) {
    case xtOperation: {
      const TExOperation op = item.Operation;
      if (op == eoNot || op == eoUnarMinus || op == eoAddress || op == eoRef) {
        if (sp < 1)
          p.RuntimeError(u"Error in expression");
        ApplyOperator(p, op, base[sp - 1], nullptr);
      } else {
        if (sp < 2)
          p.RuntimeError(u"Error in expression");
        TSlot& left = base[sp - 2];
        const Variant& l = left.Get();
        const Variant& r = base[sp - 1].Get();
        // The quick integer path reads the raw values, so it is barred when either variable has a
        // get hook that must run first. If IntegerOperation declines, the general operator takes
        // over.
        if (l.Type() == varInteger && r.Type() == varInteger &&
            !(left.Var && left.Var->HasGetHook()) &&
            !(base[sp - 1].Var && base[sp - 1].Var->HasGetHook()) &&
            IntegerOperation(op, static_cast<int32_t>(l.RawInt()), static_cast<int32_t>(r.RawInt()),
                             left.Tmp)) {
          left.Var = nullptr;
        } else {
          ApplyOperator(p, op, left, &base[sp - 1]);
        }
        --sp;
      }
      break;
    }
    case xtString:
    case xtInteger:
    case xtInt64:
    case xtFloat:
    case xtBoolean:
      base[sp].Var = nullptr;
      base[sp].Tmp = item.Value;
      ++sp;
      break;
    case xtVar:
      // The variable is pushed by reference and read when an operator or call uses it. In x + f(),
      // a change that f makes to x is therefore seen by the addition.
      base[sp].Var = item.Variable;
      ++sp;
      break;
    case xtClass:
      base[sp].Set(ObjectToVar(item.ScriptClass));
      ++sp;
      break;
    case xtProcRef:
      base[sp].Set(ObjectToVar(item.SF));
      ++sp;
      break;
    case xtStatement:
      base[sp].Var = nullptr;
      item.Statement->Calc(base[sp]);
      ++sp;
      p.CurrentExpression = this;
      break;
    case xtFunction:
      if (item.FuncType == ftFunction) {
        if (item.Func)
          CallFunction(item, base, sp);
        else
          CallUnresolved(item, base, sp);
      } else {
        CallMember(item, base, sp);
      }
      p.CurrentExpression = this;
      break;
    default:
      break;
    }
  }
}

void TScriptExpression::CallFunction(const TExItem& item, TSlot* base, int& sp) {
  const int n = item.ParamCount;
  if (sp < n)
    fParser->RuntimeError(u"Error in expression");
  RunCall(*item.Func, base, sp, n);
}

void TScriptExpression::RunCall(TScriptFunc& f, TSlot* base, int& sp, int n) {
  Variant res;
  // The arguments are the top n slots. With sp = 5 and n = 3 they are slots 2 to 4; afterwards sp
  // is 3 and slot 2 holds the result.
  f.Run(*fParser, nullptr, base + sp - n, n, res);
  // The arguments collapse into one slot; it keeps the first argument unless a value came back.
  if (n == 0) {
    base[sp].Var = nullptr;
    base[sp].Tmp.Clear();
    ++sp;
  } else {
    sp -= n - 1;
  }
  if (!res.IsEmpty() || f.ResultType != varEmpty)
    base[sp - 1].Set(std::move(res));
}

void TScriptExpression::CallUnresolved(const TExItem& item, TSlot* base, int& sp) {
  THtScriptParser& p = *fParser;
  const int n = item.ParamCount;
  if (sp < n)
    p.RuntimeError(u"Error in expression");
  // A variable holding a function object is tried before a class of the same name. A variable with
  // any other kind of value does not end the search.
  if (TExVariable* v = p.FindVariable(item.MethodName, false, false)) {
    v->RunGetHook();
    if (v->FValue.Type() == varObject) {
      auto* f = dynamic_cast<TScriptFunc*>(v->FValue.AsObject());
      if (!f)
        p.RuntimeError(TScriptTokenizer::Format(u"Function %s not found", item.MethodName));
      RunCall(*f, base, sp, n);
      return;
    }
  }
  if (!p.FindClass(item.MethodName))
    p.RuntimeError(TScriptTokenizer::Format(u"Function %s not found", item.MethodName));
  // A class name used as a function is a cast: the value passes unchanged.
  Variant object = n > 0 ? base[sp - 1].Get() : Variant();
  if (n == 0)
    ++sp;
  else
    sp -= n - 1;
  // A value that is not an object has its 32-bit payload taken as an object handle.
  base[sp - 1].Set(object.Type() == varObject ? object : Variant::OfHandle(object.Payload32()));
}

void TScriptExpression::CallMember(const TExItem& item, TSlot* base, int& sp) {
  CallHostMember(*fParser, item, base, sp);
}

void TScriptExpression::AssignTarget(const TExItem& item, TSlot* base, int& sp) {
  THtScriptParser& p = *fParser;
  if (item.ItemType == xtVar) {
    TExVariable* v = item.Variable;
    if (fAssignOperation == eoNone) {
      // AssignVar is moved out here, so it must be set again before the next plain assignment.
      v->SetValue(std::move(AssignVar));
      return;
    }
    // A compound assignment reads the old value, so the get hook runs first. With v = 4, eoPlus
    // and AssignVar = 3, the variable is set to 7.
    v->RunGetHook();
    v->SetValue(Combine(p, fAssignOperation, v->FValue, AssignVar));
    return;
  }
  if (item.ItemType == xtFunction && item.FuncType != ftFunction) {
    AssignHostMember(p, item, base, sp, AssignVar, fAssignOperation);
    return;
  }
  p.RuntimeError(u"Left side cannot be assigned to");
}

} // namespace qev::client
