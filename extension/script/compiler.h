// The compiler from algorithm source text to a module of intermediate code: a single pass over a
// token list that emits register code directly, with static types for declared locals so that
// integer arithmetic and loop tests get their own instructions.
#pragma once

#include "extension/script/bytecode.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qev::ext::script {

class Engine;

enum class Tok : uint8_t { End, Ident, Int, Double, String, Punct, Hash };

// A token's texts are views: into the source, or into the texts the tokenizer derived (upper-case
// names, strings with doubled quotes), so a large program's token list stays small and is made
// without an allocation per token. Both must outlive the tokens.
struct Token {
  std::string_view text;  // identifier as written, punctuation, string contents
  std::string_view upper; // identifiers only
  int64_t i = 0;
  double d = 0;
  int line = 1;
  int col = 1;
  Tok kind = Tok::End;
};

// Splits source text into tokens; false with a message and position on a lexical error. `texts`
// receives what the tokens' views point at beyond the source.
bool Tokenize(std::string_view text, std::vector<Token>& out, std::string& texts,
              std::string& error, int& line, int& col);

struct CompileFailure {
  std::string message;
  int line = 0;
  int col = 0;
  std::string unit;
};

class Compiler {
public:
  Compiler(Engine& engine, bool isProgram);
  // False with `failure` filled when the text does not compile.
  bool Compile(std::string_view text, ModuleCode& out, CompileFailure& failure);

private:
  struct Local {
    std::string upper;
    uint32_t slot;
    TypeKind kind;
  };
  struct Loop {
    std::vector<size_t> breaks;
    std::vector<size_t> continues;
    size_t tryDepth = 0;
    bool isSwitch = false;
  };
  struct FnState {
    size_t index = 0; // into fModule.functions
    std::vector<Local> locals;
    std::vector<size_t> scopes;
    uint32_t localTop = 0;
    uint32_t nextSlot = 0;
    std::vector<Loop> loops;
    size_t tryDepth = 0;
    size_t lastLabel = 0;
    TypeKind result = TypeKind::Variant;
    bool returnsValue = false;
  };
  enum class SymKind : uint8_t { Global, Function, Define };
  struct Sym {
    SymKind kind;
    uint32_t index;
    TypeKind type;
  };
  // Expr::n of an Index whose container is a global: `slot` then names the global reference.
  static constexpr uint32_t IndexOfGlobal = 1;
  struct Expr {
    enum class K : uint8_t {
      Void,
      Temp,
      Local,
      Global,
      Member,
      MemberIdx,
      Index,
      Compare
    } k = K::Void;
    uint32_t slot = 0;
    uint32_t aux = 0;
    uint32_t n = 0;
    TypeKind type = TypeKind::Variant;
    bool imm = false;
    int32_t immValue = 0;
    // A comparison of doubles whose right operand is a constant: aux is its index.
    bool constant = false;
  };
  struct PendingName {
    std::string upper;
    int line, col;
    std::string unit;
  };

  // Source and tokens.
  void CompileUnitText(std::string_view text, const std::string& unit);
  const Token& Peek(size_t ahead = 0) const;
  const Token& Next();
  // Views, so that a literal's length is known where it is written and a test compares lengths
  // first: the parser asks these questions for nearly every token.
  bool IsPunct(std::string_view p, size_t ahead = 0) const;
  bool Accept(std::string_view p);
  void Expect(std::string_view p);
  std::string ExpectIdent();
  [[noreturn]] void Fail(const std::string& message) const;
  [[noreturn]] void FailAt(const Token& t, const std::string& message) const;

  // Top level.
  void TopLevelItem();
  void Directive();
  void IncludeUnit(std::string name, const Token& at);
  bool IsTypeName(const Token& t) const;
  TypeKind TypeOf(const Token& t) const;
  void FunctionDefinition(TypeKind result, bool returnsValue);
  void GlobalDeclaration();

  // Functions and slots.
  FunctionCode& Fn() { return fModule.functions[fFn->index]; }
  size_t Emit(Op op, uint32_t a = 0, uint32_t b = 0, uint32_t c = 0);
  size_t Here() const { return fModule.functions[fFn->index].code.size(); }
  void Label() { fFn->lastLabel = Here(); }
  void PatchTo(size_t at, size_t target);
  void PatchHere(size_t at);
  void PatchListHere(std::vector<size_t>& list);
  uint32_t AllocTemp();
  void FreeTo(uint32_t mark) { fFn->nextSlot = mark; }
  uint32_t DeclareLocal(const std::string& upper, TypeKind kind);
  void OpenScope();
  void CloseScope();
  const Local* FindLocal(std::string_view upper) const;
  uint32_t Const(Literal l);
  // The index of the double constant that the last instruction loads into the temporary `slot`,
  // which then leaves the code; nothing when it was not just loaded with one.
  std::optional<uint32_t> TakeDoubleConstant(uint32_t slot);
  uint32_t GlobalRef(const std::string& upper);
  uint32_t ClassRef(const std::string& upper);
  uint32_t Site(std::string upper, std::vector<ArgRef> args = {});

  // Statements.
  void Statement();
  void Block();
  void LocalDeclaration();
  void IfStatement();
  void WhileStatement();
  void DoStatement();
  void ForStatement();
  void SwitchStatement();
  void BeginLoop(bool isSwitch);
  void EndLoop();
  void ReturnStatement();
  void BreakContinue(bool isBreak);
  void TryStatement();
  void ExpressionStatement();
  bool TryIncrementStatement();
  // Compiles a condition whose returned jumps are taken when it is `when`; otherwise the code
  // goes on after it. && and || become jumps, so no Boolean value is made on the way.
  std::vector<size_t> CondJump(bool when);
  struct Cond;
  bool PlainCondition() const;
  Cond CondChain(bool orLevel);
  Cond CondItem();
  void JumpWhen(Expr& e, bool when, std::vector<size_t>& into);
  void PatchTo(const std::vector<size_t>& list, size_t target);
  void EndStatement() { fFn->nextSlot = fFn->localTop; }

  // Expressions.
  Expr Expression();
  Expr Assignment();
  Expr Ternary();
  Expr Binary(int level);
  Expr Unary();
  Expr Postfix(Expr e);
  Expr Primary();
  Expr LoadLiteral(Literal l, TypeKind type);
  Expr IdentifierExpr(const Token& t);
  Expr CallExpr(const std::string& upper, TypeKind result);
  Expr MemberCall(Expr object, const std::string& upper, bool constructor);
  std::vector<ArgRef> Arguments(uint32_t window, uint32_t& count, const char* close);
  uint32_t Materialize(Expr& e);
  uint32_t ToTemp(Expr& e);
  void CompileInto(uint32_t slot);
  void StoreTo(const Expr& target, uint32_t valueSlot, TypeKind valueType);
  void LoadCurrent(const Expr& target, uint32_t into);
  void AssignLocalFrom(const Local& local, Expr value);
  Expr Arith(Op op, Expr left, Expr right);
  void StepBy(bool up, uint32_t dest, uint32_t from, TypeKind type);
  uint32_t AsDoubleOperand(uint32_t slot);
  Expr Compare(int op, Expr left, Expr right);
  bool AppendChainAssignment();
  void CheckDepth();

  Engine& fEngine;
  ModuleCode fModule;
  std::vector<Token> fTokens;
  size_t fPos = 0;
  std::string fUnit;
  FnState fMain;
  FnState* fFn = nullptr;
  std::unordered_map<std::string, Sym> fSymbols;
  std::unordered_map<std::string, bool> fIncluded;
  std::vector<PendingName> fPendingRoutines;
  std::unordered_map<std::string, uint32_t> fConstIndex;
  std::unordered_map<std::string, uint32_t> fGlobalIndex;
  std::unordered_map<std::string, uint32_t> fClassIndex;
  bool fHasExternalUnits = false;
  int fDepth = 0;
  int fLine = 1;
  int fIncludeDepth = 0;
};

} // namespace qev::ext::script
