// Statements of the client's script language: each class parses its own syntax, compiles its
// expressions and runs, reporting how it ended (normally, exit, break, continue or re-raise).
#pragma once

#include "client/scripter/htscriptparse.expressions.h"

#include <memory>
#include <vector>

namespace qev::client {

enum TScriptStatementType {
  stSequence,
  stAssign,
  stIf,
  stFor,
  stWhile,
  stRepeat,
  stCase,
  stTry,
  stRaise
};

class TScriptStatement {
public:
  TScriptStatement(TScriptStatementType type, THtScriptParser& parser, TScriptStatement* parent)
      : fParser(parser), fParent(parent), SType(type) {}
  virtual ~TScriptStatement() = default;
  virtual void Parse() = 0;
  virtual TScriptExitResult Run() { return erExit; }
  // Inline statements compute a value into the slot's temporary.
  virtual void Calc(TSlot&) {}
  virtual void Compile() = 0;
  TScriptStatement* Parent() const { return fParent; }

  THtScriptParser& fParser;
  TScriptStatement* fParent;
  TScriptStatementType SType;
  int StartPos = 0;
  int EndPos = 0;
  int Line = 0;

protected:
  void Begin();
  std::unique_ptr<TScriptExpression> Expr() { return fParser.ParseExpression(); }
  std::unique_ptr<TScriptStatement> Statement() { return fParser.ParseStatement(this); }
  void Skip() { fParser.Tokenizer->NextNonSpace(); }
  const TScriptToken& Tok() const { return fParser.Tokenizer->Token; }
  bool AtReserved(TReservedType t) const {
    return !fParser.Tokenizer->Empty && Tok().TokenType == ttReserved && Tok().ReservedType == t;
  }
  void Expect(TReservedType t, const std::u16string& message) {
    if (!AtReserved(t))
      fParser.Tokenizer->Error(message);
  }
  // "case <selector> of", branches up to "end" (not read) and an optional else part: `branch`
  // reads one branch at its label, `otherwise` what follows "else".
  template <typename Branch, typename Otherwise>
  void ParseCase(std::unique_ptr<TScriptExpression>& selector, Branch&& branch,
                 Otherwise&& otherwise);
};

class TScriptStatementSequence : public TScriptStatement {
public:
  using TScriptStatement::TScriptStatement;
  void Parse() override;
  TScriptExitResult Run() override;
  void Compile() override;
  std::vector<std::unique_ptr<TScriptStatement>> List;
};

class TAssignStatement : public TScriptStatement {
public:
  using TScriptStatement::TScriptStatement;
  void Parse() override;
  TScriptExitResult Run() override;
  void Compile() override;
  std::unique_ptr<TScriptExpression> Left, Right;
  // Writes a value worked out elsewhere into a left side other than a plain variable (an
  // element, a member), as the assignment writes its right side's value.
  void StoreIntoLeft(Variant& value);
  // The in-place write of StoreIntoLeft for "v[i] := x" alone; false when it does not apply
  // (nothing was written).
  bool WriteElementInPlace(Variant& value) { return fKnown && fArray && TryElementWrite(value); }

private:
  [[gnu::noinline]] TScriptExitResult RunGeneral();
  [[gnu::noinline]] TScriptExitResult RunCall();
  [[gnu::noinline]] TScriptExitResult AssignVariable(TExVariable& target);
  [[gnu::noinline]] TScriptExitResult AssignLeft();
  // Writes Left->AssignVar into the left side the general way.
  void WriteLeft();
  [[gnu::noinline]] bool CopyInto(TExVariable& target);
  // A fault of the value model while storing: a script error at the assignment's line.
  [[noreturn, gnu::noinline, gnu::cold]] void Fail(const EVariantError& e);
  void FindShape();
  // "v := a + b", "a - b" or "a * b" into a plain variable: the operands, read where they are.
  TScriptExpression::TIntegerShape fArithmetic;
  bool TryElementWrite(Variant& value);
  // The variable a plain ":=" writes to, found on the first run (nil: the general path).
  TExVariable* fTarget = nullptr;
  // "v[i] := x" where i is a variable or an integer literal: the array variable and the index
  // (fIndexVar, or fIndexLiteral when it is nil).
  TExVariable* fArray = nullptr;
  TExVariable* fIndexVar = nullptr;
  int32_t fIndexLiteral = 0;
  // The small fields last and together (an assignment is the commonest statement of a program).
  bool fKnown = false;

public:
  TExOperation Operation = eoNone;
};

class TIfStatement : public TScriptStatement {
public:
  using TScriptStatement::TScriptStatement;
  void Parse() override;
  TScriptExitResult Run() override;
  void Compile() override;
  std::unique_ptr<TScriptExpression> Condition;
  std::unique_ptr<TScriptStatement> StThen, StElse;

private:
  [[gnu::noinline]] TScriptExitResult RunGeneral();
  // A comparison of two operands that may be integers: the condition's direct path.
  TScriptExpression::TIntegerShape fComparison;
};

class TTernaryStatement : public TScriptStatement {
public:
  using TScriptStatement::TScriptStatement;
  void Parse() override;
  void Calc(TSlot& result) override;
  void Compile() override;
  std::unique_ptr<TScriptExpression> Condition, StThen, StElse;
};

class TForStatement : public TScriptStatement {
public:
  using TScriptStatement::TScriptStatement;
  void Parse() override;
  TScriptExitResult Run() override;
  void Compile() override;
  TExVariable* LoopVar = nullptr;
  TExVariable* IndexVar = nullptr;
  std::unique_ptr<TScriptExpression> FromValue, ToValue;
  std::unique_ptr<TScriptStatement> Loop;
  int32_t ConstFromValue = 0;
  bool IsIn = false;
  bool IsDownto = false;
  bool IsParallel = false;

private:
  TScriptExitResult RunIn();
  TScriptExitResult Pass(bool& stop);
  // The loop's body when it is a begin .. end block: a pass runs its statements itself.
  TScriptStatementSequence* fBlock = nullptr;
  const std::unique_ptr<TScriptStatement>* fFirst = nullptr;
  const std::unique_ptr<TScriptStatement>* fLast = nullptr;
};

class TWhileStatement : public TScriptStatement {
public:
  using TScriptStatement::TScriptStatement;
  void Parse() override;
  TScriptExitResult Run() override;
  void Compile() override;
  std::unique_ptr<TScriptExpression> Condition;
  std::unique_ptr<TScriptStatement> Loop;
};

class TRepeatStatement : public TScriptStatement {
public:
  using TScriptStatement::TScriptStatement;
  void Parse() override;
  TScriptExitResult Run() override;
  void Compile() override;
  std::unique_ptr<TScriptExpression> Condition;
  std::unique_ptr<TScriptStatement> Loop;
};

struct TCaseItem {
  std::vector<std::unique_ptr<TScriptExpression>> Values;
  std::unique_ptr<TScriptStatement> Statement;
};

class TCaseStatement : public TScriptStatement {
public:
  using TScriptStatement::TScriptStatement;
  void Parse() override;
  TScriptExitResult Run() override;
  void Compile() override;
  std::unique_ptr<TScriptExpression> Selector;
  std::vector<TCaseItem> Cases;
  std::unique_ptr<TScriptStatement> ElseItem;
};

struct TExCaseItem {
  std::unique_ptr<TScriptExpression> Value, Expression;
};

class TExCaseStatement : public TScriptStatement {
public:
  using TScriptStatement::TScriptStatement;
  void Parse() override;
  void Calc(TSlot& result) override;
  void Compile() override;
  std::unique_ptr<TScriptExpression> Selector;
  std::vector<TExCaseItem> Cases;
  std::unique_ptr<TScriptExpression> ElseItem;
};

class TFlowControlStatement : public TScriptStatement {
public:
  using TScriptStatement::TScriptStatement;
  void Parse() override;
  TScriptExitResult Run() override;
  void Compile() override;
  TScriptExitResult Kind = erExit;
  std::unique_ptr<TScriptExpression> ExitExp;
};

class TRaiseStatement : public TScriptStatement {
public:
  using TScriptStatement::TScriptStatement;
  void Parse() override;
  TScriptExitResult Run() override;
  void Compile() override;
  std::unique_ptr<TScriptExpression> Ex;
};

class TTryExceptStatement : public TScriptStatement {
public:
  using TScriptStatement::TScriptStatement;
  void Parse() override;
  TScriptExitResult Run() override;
  void Compile() override;
  bool IsFinally = false;
  std::unique_ptr<TScriptStatementSequence> StTry, StExcept;
  TExVariable* ExceptVar = nullptr;

private:
  TScriptExitResult RunExcept();
  TScriptExitResult RunFinally();
};

} // namespace qev::client
