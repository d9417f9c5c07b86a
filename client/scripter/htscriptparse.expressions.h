// Expressions of the client's script language: parsed once into a postfix list (shunting
// yard), resolved when compiled, and evaluated any number of times on the engine's run stack.
#pragma once

#include "client/scripter/htscriptparse.h"

#include <memory>
#include <string>
#include <vector>

namespace qev::client {

enum TExItemType : uint8_t {
  xtNone,
  xtOperation,
  xtString,
  xtInteger,
  xtInt64,
  xtFloat,
  xtBoolean,
  xtVar,
  xtClass,
  xtFunction,
  xtBracket,
  xtProcRef,
  xtStatement
};

enum TExOperation : uint8_t {
  eoNone,
  eoPlus,
  eoMinus,
  eoMul,
  eoDiv,
  eoDivInt,
  eoMod,
  eoAnd,
  eoOr,
  eoXor,
  eoShl,
  eoShr,
  eoEq,
  eoNotEQ,
  eoAbove,
  eoAboveEq,
  eoLess,
  eoLessEq,
  eoIndex,
  eoIs,
  eoIn,
  eoNotIn,
  eoRange,
  eoNot,
  eoRef,
  eoAddress,
  eoUnarMinus
};

enum TFuncType : uint8_t {
  ftFunction,
  ftPropertyInfo,
  ftMethodInfo,
  ftMethod,
  ftRttiProperty,
  ftRTTIField,
  ftRTTIMethod,
  ftHtMethod
};

int OperationPrecedence(TExOperation op);

class TExNode;

// The one-byte fields first and together: a program holds thousands of items, and the padding
// between scattered small fields was memory each first start touches.
struct TExItem {
  TExItemType ItemType = xtNone;
  bool IsAnonymous = false;
  TScriptTokenType TokenType = ttSpace;
  TExOperation Operation = eoNone;
  TFuncType FuncType = ftFunction;
  int StartPos = 0;
  int ParamCount = 0;
  TExVariable* Variable = nullptr;
  TScriptClass* ScriptClass = nullptr;
  TScriptFunc* Func = nullptr;
  TScriptFunc* SF = nullptr;
  // Owned alone: a shared owner was a count block beside each inline statement and 8 bytes more
  // in every item. The statement's type is complete only where items are made and destroyed.
  std::unique_ptr<TScriptStatement> Statement;
  std::u16string MethodName;
  Variant Value; // the literal of xtString .. xtBoolean items

  TExItem();
  TExItem(TExItem&&) noexcept;
  TExItem& operator=(TExItem&&) noexcept;
  ~TExItem();
};

struct THtScriptParser::TExpressionScratch {
  std::vector<TExItem> Items, Stack;
  std::vector<int> FuncStack;
};

// The in-place path of two 32-bit integers: false when the operator has none.
[[gnu::always_inline]] inline bool IntegerOperation(TExOperation op, int32_t a, int32_t b,
                                                    Variant& out) {
  auto wrap = [](uint32_t v) { return static_cast<int32_t>(v); };
  switch (op) {
  case eoPlus:
    out.SetInt(varInteger, wrap(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)));
    return true;
  case eoMinus:
    out.SetInt(varInteger, wrap(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)));
    return true;
  case eoMul:
    out.SetInt(varInteger, wrap(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)));
    return true;
  case eoEq:
    out.SetBool(a == b);
    return true;
  case eoNotEQ:
    out.SetBool(a != b);
    return true;
  case eoLess:
    out.SetBool(a < b);
    return true;
  case eoLessEq:
    out.SetBool(a <= b);
    return true;
  case eoAbove:
    out.SetBool(a > b);
    return true;
  case eoAboveEq:
    out.SetBool(a >= b);
    return true;
  default:
    return false;
  }
}

// A comparison operator (eoEq .. eoLessEq) on two numbers of one kind; doubles compare as the
// general rules compare them (a NaN is unordered: only "<>" holds).
template <typename T> [[gnu::always_inline]] inline bool CompareNumbers(TExOperation op, T a, T b) {
  switch (op) {
  case eoEq:
    return a == b;
  case eoNotEQ:
    return a != b;
  case eoAbove:
    return a > b;
  case eoAboveEq:
    return a >= b;
  case eoLess:
    return a < b;
  default:
    return a <= b;
  }
}

// A comparison operator (eoEq .. eoLessEq) on two 32-bit integers.
[[gnu::always_inline]] inline bool CompareIntegers(TExOperation op, int32_t a, int32_t b) {
  return CompareNumbers(op, a, b);
}

// Applies an operator of the language to the top slots: a binary one to (left, right) leaving the
// result in left, a unary one to left alone.
void ApplyOperator(THtScriptParser& parser, TExOperation op, TSlot& left, TSlot* right);
bool InArray(const Variant& value, const Variant& array);

class TScriptExpression {
public:
  TScriptExpression();
  ~TScriptExpression();

  void ParseFromTokenizer(THtScriptParser& parser);
  void Compile();
  void Calc(Variant& result);
  // Calc, with the direct path of two integer operands taken without a call.
  [[gnu::always_inline]] void CalcInline(Variant& result) {
    if (!fIsAssign && TryIntegerBinary(result)) {
      fParser->LastPos = ScriptPos;
      return;
    }
    Calc(result);
  }
  // The direct path of "a op b" on two 32-bit integers (variables or literals); false when the
  // expression has another shape or the operands are not both integers without read hooks.
  [[gnu::always_inline]] bool TryIntegerBinary(Variant& result) const {
    int32_t a, b;
    return IntegerOperands(a, b) && IntegerOperation(fBinaryOp, a, b, result);
  }
  // The operands and operator of the Binary form without read hooks, for statements that take
  // its direct path themselves (A is nil for any other expression).
  struct TIntegerShape {
    const Variant* A = nullptr;
    const Variant* B = nullptr;
    TExOperation Op = eoNone;
  };
  TIntegerShape IntegerShape() const {
    if (fForm != TForm::Binary || fHooked)
      return {};
    return {fOperandA, fOperandB, fBinaryOp};
  }
  // The direct path of a comparison of two 32-bit integers used as a condition: the truth comes
  // out without a Boolean value in between (false: another shape or other operands).
  [[gnu::always_inline]] bool TryIntegerCondition(bool& truth) const {
    int32_t a, b;
    if (fBinaryOp < eoEq || fBinaryOp > eoLessEq || !IntegerOperands(a, b))
      return false;
    truth = CompareIntegers(fBinaryOp, a, b);
    return true;
  }
  // The direct path of a lone variable or literal assigned to a variable; false when the
  // expression has another shape or the general path must report something.
  [[gnu::always_inline]] bool TryCopyTo(TExVariable& target) const {
    if (fForm != TForm::Var && fForm != TForm::Const)
      return false;
    const Variant& v = *fOperandA;
    if (v.IsEmpty() || (fHooked && fHookA && *fHookA) || fParser->HaltFlag || fParser->StepChecks)
      return false;
    fParser->CurrentExpression = const_cast<TScriptExpression*>(this);
    target.SetValue(v);
    return true;
  }
  // A lone variable or literal (the shape TryCopyTo takes).
  bool IsLeaf() const { return fForm == TForm::Var || fForm == TForm::Const; }
  // "v := v + x" on a text variable: appends in place when both are texts (false: not that form).
  bool CalcAppendTo(TExVariable& target);
  // Whether this is the left side of an assignment (it writes instead of giving a value).
  bool IsAssignTarget() const { return fIsAssign; }
  // Whether the expression is "target + x", the form CalcAppendTo takes.
  bool AppendsTo(const TExVariable& target) const {
    return fAppendForm && fItems[0].Variable == &target;
  }
  bool IsCompiled() const { return fCompiled; }
  // Evaluation into the caller's slot (used by inline statements).
  bool Empty() const { return fItems.empty(); }
  bool IsConstant() const;
  const TExItem& GetItem(int index) const;
  int ItemsCount() const { return static_cast<int>(fItems.size()); }
  std::u16string AsString() const;
  TExVariable* LastVariable() const;

  void SetAssign(TExOperation operation) {
    fIsAssign = true;
    fAssignOperation = operation;
  }
  Variant AssignVar;
  THtScriptUnit* ScriptUnit = nullptr;
  int Line = 0;
  int ScriptPos = 0;
  int ScriptEnd = 0;

private:
  void Execute(TSlot* base, int& sp, size_t from, size_t to);
  std::unique_ptr<TExNode> BuildTree();
  [[noreturn]] void Fail(const char* message);
  // Runs an evaluation step: value-model faults become script errors with this expression's
  // line, and the engine's failure line is recorded.
  template <typename Body> void Guarded(Body&& body);
  // The value a slot leaves as the expression's result; an unassigned variable is an error.
  void TakeValue(TSlot& slot, Variant& result);
  // The operands of the Binary form when both are 32-bit integers without read hooks (the
  // expression then becomes the current one, as the general path makes it).
  [[gnu::always_inline]] bool IntegerOperands(int32_t& a, int32_t& b) const {
    if (fForm != TForm::Binary)
      return false;
    // Operands, hooks and operator were found once when compiling: no pointer chains here.
    const Variant& l = *fOperandA;
    const Variant& r = *fOperandB;
    if (l.Type() != varInteger || r.Type() != varInteger)
      return false;
    // The debugger checks each expression on the general path.
    if ((fHooked && ((fHookA && *fHookA) || (fHookB && *fHookB))) || fParser->HaltFlag ||
        fParser->StepChecks)
      return false;
    fParser->CurrentExpression = const_cast<TScriptExpression*>(this);
    a = static_cast<int32_t>(l.RawInt());
    b = static_cast<int32_t>(r.RawInt());
    return true;
  }
  enum class TForm : uint8_t { General, Const, Var, Binary };
  // The small fields sit together, after ScriptEnd's four bytes: an expression is a heap block of
  // its own, and the holes between scattered small fields made it 16 bytes larger.
  TForm fForm = TForm::General;
  bool fHooked = false; // either operand has a read hook
  TExOperation fBinaryOp = eoNone;
  bool fAppendForm = false;
  const Variant* fOperandA = nullptr; // the operands of the Binary form
  const Variant* fOperandB = nullptr;
  const THtGetSetVarEvent* fHookA = nullptr; // their read hooks (nil for locals and literals)
  const THtGetSetVarEvent* fHookB = nullptr;
  std::unique_ptr<TExNode> fTree;
  void CallFunction(const TExItem& item, TSlot* base, int& sp);
  void RunCall(TScriptFunc& func, TSlot* base, int& sp, int count);
  void CallUnresolved(const TExItem& item, TSlot* base, int& sp);
  void CallMember(const TExItem& item, TSlot* base, int& sp);
  void AssignTarget(const TExItem& item, TSlot* base, int& sp);
  void PushOperator(TExOperation op);
  void MoveToOutput();
  void UnwindToBracket();
  int ComputeDepth() const;

  THtScriptParser* fParser = nullptr;
  std::vector<TExItem> fItems;
  // The operator stack and where the calls on it stand, while parsing: the engine's scratch
  // lists, which the next expression reuses.
  THtScriptParser::TExpressionScratch* fScratch = nullptr;
  std::vector<TExItem>& Stack() { return fScratch->Stack; }
  std::vector<int>& FuncStack() { return fScratch->FuncStack; }
  int fDepth = 0;
  bool fCompiled = false;
  bool fIsAssign = false;
  TExOperation fAssignOperation = eoNone;
  bool fTreeBuilt = false; // fTree is what BuildTree gave (nil: none could be built)
};

} // namespace qev::client
