// Expressions of the client's script language: parsed once into a postfix list (shunting
// yard), resolved when compiled, and evaluated any number of times on the engine's run stack.
#pragma once

#include "client/scripter/htscriptparse.h"

#include <memory>
#include <string>
#include <vector>

namespace qev::client {

enum TExItemType : uint8_t {
  xtNone, xtOperation, xtString, xtInteger, xtInt64, xtFloat, xtBoolean, xtVar, xtClass,
  xtFunction, xtBracket, xtProcRef, xtStatement
};

enum TExOperation : uint8_t {
  eoNone, eoPlus, eoMinus, eoMul, eoDiv, eoDivInt, eoMod, eoAnd, eoOr, eoXor, eoShl, eoShr,
  eoEq, eoNotEQ, eoAbove, eoAboveEq, eoLess, eoLessEq, eoIndex, eoIs, eoIn, eoNotIn, eoRange,
  eoNot, eoRef, eoAddress, eoUnarMinus
};

enum TFuncType : uint8_t {
  ftFunction, ftPropertyInfo, ftMethodInfo, ftMethod, ftRttiProperty, ftRTTIField,
  ftRTTIMethod, ftHtMethod
};

int OperationPrecedence(TExOperation op);

struct TExItem {
  TExItemType ItemType = xtNone;
  int StartPos = 0;
  int EndPos = 0;
  TExVariable* Variable = nullptr;
  TScriptClass* ScriptClass = nullptr;
  TScriptFunc* Func = nullptr;
  TScriptFunc* SF = nullptr;
  bool IsAnonymous = false;
  TScriptTokenType TokenType = ttSpace;
  std::shared_ptr<TScriptStatement> Statement;
  std::u16string MethodName;
  TExOperation Operation = eoNone;
  TFuncType FuncType = ftFunction;
  int ParamCount = 0;
  Variant Value; // the literal of xtString .. xtBoolean items
};

// Applies an operator of the language to the top slots: a binary one to (left, right) leaving the
// result in left, a unary one to left alone.
void ApplyOperator(THtScriptParser& parser, TExOperation op, TSlot& left, TSlot* right);
bool InArray(const Variant& value, const Variant& array);

class TScriptExpression {
public:
  TScriptExpression() = default;
  ~TScriptExpression();

  void ParseFromTokenizer(THtScriptParser& parser);
  void Compile();
  void Calc(Variant& result);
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
  int Line = 0;
  int ScriptPos = 0;
  int ScriptEnd = 0;
  THtScriptUnit* ScriptUnit = nullptr;

private:
  void Execute(TSlot* base, int& sp, size_t count);
  void CallFunction(const TExItem& item, TSlot* base, int& sp);
  void CallUnresolved(const TExItem& item, TSlot* base, int& sp);
  void CallMember(const TExItem& item, TSlot* base, int& sp);
  void AssignTarget(const TExItem& item, TSlot* base, int& sp);
  void PushOperator(TExOperation op);
  void MoveToOutput();
  void UnwindToBracket();
  int ComputeDepth() const;

  THtScriptParser* fParser = nullptr;
  std::vector<TExItem> fItems;
  std::vector<TExItem> fStack;
  std::vector<int> fFuncStack;
  bool fCompiled = false;
  bool fIsAssign = false;
  TExOperation fAssignOperation = eoNone;
  int fDepth = 0;
};

} // namespace qev::client
