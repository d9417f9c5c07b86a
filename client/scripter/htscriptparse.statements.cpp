// Statements: parsing, compiling and running of sequences, assignments and calls, if, loops,
// case, flow control, raise and try.
#include "client/scripter/htscriptparse.statements.h"

#include "client/scripter/htscriptparse.hostcalls.h"
#include "common/utf.h"

#include <optional>

namespace qev::client {

namespace {

// The general truth of a condition, apart from the direct path so that the path stays small.
[[gnu::noinline]] bool GeneralTruth(THtScriptParser& p, TScriptExpression& e) {
  // The integer attempt comes first because it needs no full calculation. What is left is
  // calculated, and a value that is not boolean goes through AsBoolean, whose failure becomes a
  // script runtime error.
  Variant v;
  if (e.TryIntegerBinary(v))
    return v.RawInt() != 0;
  e.Calc(v);
  if (v.Type() == varBoolean)
    return v.RawInt() != 0;
  try {
    return v.AsBoolean();
  } catch (const EVariantError& error) {
    p.RuntimeError(common::Utf8ToUtf16(error.what()));
  }
}

// Conditions of if, while, repeat and the ternary come through here. TryIntegerCondition returns
// whether it could decide and puts the answer in its argument, so truth is read only after it
// returned true.
inline bool Truth(THtScriptParser& p, TScriptExpression& e) {
  bool truth;
  if (e.TryIntegerCondition(truth))
    return truth;
  return GeneralTruth(p, e);
}

// Gives the bounds of a counting loop. A value of another type is converted by AsInteger, and a
// failed conversion is reported as a script runtime error instead of leaving as a EVariantError.
int32_t IntegerOf(THtScriptParser& p, TScriptExpression& e) {
  Variant v;
  e.Calc(v);
  if (v.Type() == varInteger)
    return static_cast<int32_t>(v.RawInt());
  try {
    return v.AsInteger();
  } catch (const EVariantError& error) {
    p.RuntimeError(common::Utf8ToUtf16(error.what()));
  }
}

// Case labels that are ranges (1..5:) match every value inside the range.
bool LabelMatches(const Variant& label, const Variant& selector) {
  // A range label meets a one-character string by its character code: with the label 65..90 the
  // selector "B" counts as 66 and matches. A selector that is itself a range skips this part and
  // is compared for equality below.
  if (label.Type() == varRange && selector.Type() != varRange) {
    if (selector.IsString() && selector.RawString().size() == 1) {
      int64_t c = selector.RawString()[0];
      return c >= label.RangeLow() && c <= label.RangeHigh();
    }
    // Numbers are compared as doubles, so the label 1..5 takes 4.5 as well as 4, and not 5.5. A
    // selector of another kind simply does not match, without an error.
    if (!selector.IsOrdinal() && !selector.IsFloat())
      return false;
    double v = selector.AsDouble();
    return v >= label.RangeLow() && v <= label.RangeHigh();
  }
  return VarEquals(label, selector);
}

// Whether a variable of the declared type stores an integer as it is.
bool TakesIntegers(TVarType declared) {
  // varEmpty stands for a variable without a declared type. The direct integer paths of
  // assignments ask this before they write into FValue past SetValue.
  return declared == varEmpty || declared == varInteger || declared == varVariant;
}

// Break and continue end at the loop they belong to and must not reach the statements around it.
// Other results, such as erExit and erRaise, go on outwards.
TScriptExitResult LoopResult(TScriptExitResult r) {
  return r == erBreak || r == erContinue ? erNormal : r;
}

} // namespace

// Parse methods call this before their first Skip, while the statement's first token is still the
// current one; later the position would be that of a token further on.
void TScriptStatement::Begin() {
  StartPos = Tok().StartPos;
  Line = Tok().Line;
}

// ---------------------------------------------------------------------------------------------

void TScriptStatementSequence::Parse() {
  // The closing word is left unread for the caller, which needs it to decide what follows: repeat
  // expects until there, and try tells except from finally by it.
  Begin();
  auto& tk = *fParser.Tokenizer;
  while (!tk.Empty) {
    const auto& t = tk.Token;
    if (t.TokenType == ttReserved && (t.ReservedType == rtEnd || t.ReservedType == rtExcept ||
                                      t.ReservedType == rtFinally || t.ReservedType == rtUntil))
      break;
    auto s = Statement();
    if (s)
      List.push_back(std::move(s));
    if (!tk.Empty && (tk.Token.TokenType == ttDelimiter || tk.Token.TokenType == ttSpace ||
                      tk.Token.TokenType == ttComment))
      tk.NextNonSpace();
  }
  // The sequence ends one position before the token that stopped it.
  EndPos = tk.Token.StartPos - 1;
}

// The first result other than erNormal skips the remaining statements. A halt can return erNormal
// too, so callers that go on working have to look at HaltFlag themselves.
TScriptExitResult TScriptStatementSequence::Run() {
  TScriptExitResult r = erNormal;
  for (auto& s : List) {
    r = s->Run();
    if (r != erNormal || fParser.HaltFlag)
      return r;
  }
  return r;
}

void TScriptStatementSequence::Compile() {
  for (auto& s : List)
    s->Compile();
}

// ---------------------------------------------------------------------------------------------

void TAssignStatement::Parse() {
  Begin();
  auto& tk = *fParser.Tokenizer;
  // Without an assignment sign after it, the expression is a statement of its own, usually a call.
  // Right then stays null, which is how RunGeneral recognises it.
  Left = Expr();
  if (tk.Empty || tk.Token.TokenType != ttAssign)
    return;
  // The assign token's name holds the operator written in front: it is empty for a plain
  // assignment and "+" for an adding one. It is a reference into the current token, so Operation
  // has to be settled before Skip moves on.
  const auto& n = tk.Token.Name;
  Operation = n == u"*" ? eoMul : n == u"+" ? eoPlus : n == u"-" ? eoMinus : eoNone;
  Skip();
  Right = Expr();
  Left->SetAssign(Operation);
  const auto t = tk.Token.TokenType;
  if (!tk.Empty && !(t == ttReserved || t == ttDelimiter || t == ttComment || t == ttSpace))
    tk.TokenError(u"; expected but %s found");
}

// Both sides are compiled before their shapes are looked at. The direct arithmetic form is kept
// only for a plain assignment to a single variable, since FindShape sets no fTarget for a compound
// one.
void TAssignStatement::Compile() {
  if (Right)
    Right->Compile();
  Left->Compile();
  if (Right)
    FindShape();
  // Cleared first, because Run takes a set fArithmetic.A as the sign that the direct path and
  // fTarget may be used.
  fArithmetic = {};
  if (fTarget) {
    const auto shape = Right->IntegerShape();
    if (shape.Op == eoPlus || shape.Op == eoMinus || shape.Op == eoMul)
      fArithmetic = shape;
  }
}

TScriptExitResult TAssignStatement::Run() {
  // "v := a op b" on 32-bit integers, the commonest statement of loops, goes straight into v.
  if (const Variant* a = fArithmetic.A) {
    // The types are checked on each run, since a variable without a fixed type may hold something
    // else next time. While step checks are on or the engine halts, the general way is taken.
    const Variant& b = *fArithmetic.B;
    TExVariable& target = *fTarget;
    if (a->Type() == varInteger && b.Type() == varInteger && TakesIntegers(target.DataType) &&
        !fParser.HaltFlag && !fParser.StepChecks) {
      fParser.CurrentExpression = Right.get();
      // Both operands are copied before the target is written, so v := v + 1 reads the old value.
      // Unsigned arithmetic makes overflow wrap instead of being undefined: 2147483647 + 1 is
      // stored as -2147483648.
      const auto x = static_cast<uint32_t>(a->RawInt());
      const auto y = static_cast<uint32_t>(b.RawInt());
      const uint32_t z = fArithmetic.Op == eoPlus    ? x + y
                         : fArithmetic.Op == eoMinus ? x - y
                                                     : x * y;
      target.FValue.SetInt(varInteger, static_cast<int32_t>(z));
      // Writing FValue directly bypasses SetValue, so the set hook has to be run by hand.
      target.RunSetHook();
      return erNormal;
    }
  }
  return RunGeneral();
}

TScriptExitResult TAssignStatement::RunGeneral() {
  // Each shape has its own routine, so that the native frame a recursive call passes through
  // stays as small as that shape needs.
  if (!Right)
    return RunCall();
  // Compile normally does this. A statement run without it finds its shape here, on its first run.
  if (!fKnown)
    FindShape();
  if (fTarget)
    return AssignVariable(*fTarget);
  return AssignLeft();
}

// The value of the call is calculated into a local and dropped; only its effects count.
TScriptExitResult TAssignStatement::RunCall() {
  Variant ignored;
  Left->Calc(ignored);
  return erNormal;
}

TScriptExitResult TAssignStatement::AssignVariable(TExVariable& target) {
  // A plain variable on the left: the value goes straight into it.
  if (!Right->IsLeaf() && TakesIntegers(target.DataType) &&
      Right->TryIntegerBinary(target.FValue)) {
    // A comparison can leave a boolean in the target. An integer variable must hold an integer,
    // with true as -1: after n := a < b with a = 1 and b = 2, n is -1.
    if (target.DataType == varInteger && target.FValue.Type() == varBoolean)
      target.FValue.SetInt(varInteger, target.FValue.RawInt() ? -1 : 0);
    target.RunSetHook();
    return erNormal;
  }
  // A leaf may be copied straight across. When the copy is declined, the ways below are tried.
  if (Right->IsLeaf() && CopyInto(target))
    return erNormal;
  // For a target that already holds text, the right side may be able to extend it in place, as in
  // s := s + t, without building the whole text anew.
  if (target.FValue.Type() == varUString && Right->CalcAppendTo(target))
    return erNormal;
  Right->CalcInline(Left->AssignVar);
  // A calculation cut short by a halt has no value worth storing, so the variable keeps its old
  // one.
  if (fParser.HaltFlag)
    return erNormal;
  try {
    target.SetValue(std::move(Left->AssignVar));
  } catch (const EVariantError& e) {
    Fail(e);
  }
  return erNormal;
}

bool TAssignStatement::CopyInto(TExVariable& target) {
  try {
    return Right->TryCopyTo(target);
  } catch (const EVariantError& e) {
    Fail(e);
  }
}

// The error is placed at the left side, because it is the storing that failed and the right side
// may have been the current expression until now.
void TAssignStatement::Fail(const EVariantError& e) {
  fParser.CurrentExpression = Left.get();
  fParser.RuntimeError(common::Utf8ToUtf16(e.what()));
}

// The value travels in Left->AssignVar. TryElementWrite moves it away only when it returns true,
// so after a refusal it is still there for WriteLeft.
TScriptExitResult TAssignStatement::AssignLeft() {
  Right->CalcInline(Left->AssignVar);
  if (fArray && TryElementWrite(Left->AssignVar))
    return erNormal;
  WriteLeft();
  return erNormal;
}

// Stores a value the caller has already calculated, leaving Right out of it. The value is moved
// from, so the caller must not count on it afterwards.
void TAssignStatement::StoreIntoLeft(Variant& value) {
  if (!fKnown)
    FindShape();
  if (fArray && TryElementWrite(value))
    return;
  Left->AssignVar = std::move(value);
  WriteLeft();
}

// Calculating the left side, which SetAssign has marked as a target, is what performs the store.
// LastPos is put back so that this extra calculation leaves no trace in it.
void TAssignStatement::WriteLeft() {
  const int lastPos = fParser.LastPos;
  Left->Calc(Left->AssignVar);
  fParser.LastPos = lastPos;
}

void TAssignStatement::FindShape() {
  fKnown = true;
  fTarget = fArray = fIndexVar = nullptr;
  // A compound assignment also needs the old value of the left side, which the direct stores below
  // do not read. It keeps both pointers null and goes the general way.
  if (Operation != eoNone)
    return;
  // One item can be a plain variable; LastVariable may still give null, and then the general way
  // is used.
  const int count = Left->ItemsCount();
  if (count == 1) {
    fTarget = Left->LastVariable();
    return;
  }
  if (count != 3)
    return;
  // Items stand in the order of calculation: a[i] is the variable a, the index i, then the method
  // "[" with one parameter. An index such as i + 1 needs more items and does not fit.
  const TExItem& array = Left->GetItem(0);
  const TExItem& index = Left->GetItem(1);
  const TExItem& bracket = Left->GetItem(2);
  if (array.ItemType != xtVar || bracket.ItemType != xtFunction || bracket.FuncType != ftMethod ||
      bracket.MethodName != u"[" || bracket.ScriptClass || bracket.ParamCount != 1)
    return;
  if (index.ItemType == xtVar) {
    fIndexVar = index.Variable;
  } else if (index.ItemType == xtInteger && index.Value.Type() == varInteger) {
    fIndexLiteral = static_cast<int32_t>(index.Value.RawInt());
  } else {
    return;
  }
  // Set last, after every check has passed, so that a non-null fArray means that fIndexVar or
  // fIndexLiteral is valid as well.
  fArray = array.Variable;
}

// The value replaces an element of an array variable in place when nothing else can happen: no
// hooks, an integer index within the bounds, a value the elements take as it is. Anything else goes
// the general way, which reads the same index again (a variable or a literal, so reading twice
// changes nothing).
bool TAssignStatement::TryElementWrite(Variant& value) {
  TExVariable& array = *fArray;
  if (!array.FValue.IsArray() || array.HasGetHook() || fParser.HaltFlag)
    return false;
  // The literal counts only when there is no index variable. A variable with a get hook is
  // refused, since reading it directly would miss the hook.
  int32_t index = fIndexLiteral;
  if (fIndexVar) {
    const Variant& i = fIndexVar->FValue;
    if (i.Type() != varInteger || fIndexVar->HasGetHook())
      return false;
    index = static_cast<int32_t>(i.RawInt());
  }
  // The general way makes the array the variable's own before it looks at the index too.
  VarArray& items = array.FValue.MutableArray();
  // The index is in the array's own bounds, which need not start at 0: with Low = 1 and index 3
  // the element written is Items[2]. Elements of a fixed type take only a value of exactly that
  // type.
  if (index < items.Low || index > items.High() || value.IsArray() ||
      !(items.ElementType == varVariant || items.ElementType == value.Type()))
    return false;
  fParser.CurrentExpression = Left.get();
  items.Items[index - items.Low] = std::move(value);
  array.RunSetHook();
  return true;
}

// ---------------------------------------------------------------------------------------------

void TIfStatement::Parse() {
  Begin();
  Skip();
  Condition = Expr();
  Expect(rtThen, u"then expected");
  Skip();
  StThen = Statement();
  auto& tk = *fParser.Tokenizer;
  // A delimiter after the then branch closes the whole statement, so an else is looked for only
  // when none stands there.
  if (!tk.Empty && tk.Token.TokenType == ttDelimiter) {
    Skip();
    return;
  }
  if (AtReserved(rtElse)) {
    Skip();
    StElse = Statement();
    if (!tk.Empty && tk.Token.TokenType == ttDelimiter)
      Skip();
  }
}

void TIfStatement::Compile() {
  Condition->Compile();
  // Only comparisons are kept. The test relies on the comparison operators lying together in the
  // enumeration, from eoEq to eoLessEq; an operator put between them would be taken for one.
  fComparison = Condition->IntegerShape();
  if (fComparison.Op < eoEq || fComparison.Op > eoLessEq)
    fComparison = {};
  if (StThen)
    StThen->Compile();
  if (StElse)
    StElse->Compile();
}

TScriptExitResult TIfStatement::Run() {
  if (fParser.HaltFlag)
    return erNormal;
  // A null A means that Compile found no direct comparison. The operand types are looked at on
  // each run, and step checks force the general way, where the condition is calculated as an
  // expression.
  const Variant* a = fComparison.A;
  if (!a || a->Type() != varInteger || fComparison.B->Type() != varInteger || fParser.StepChecks)
    return RunGeneral();
  fParser.CurrentExpression = Condition.get();
  const bool truth = CompareIntegers(fComparison.Op, static_cast<int32_t>(a->RawInt()),
                                     static_cast<int32_t>(fComparison.B->RawInt()));
  TScriptStatement* branch = truth ? StThen.get() : StElse.get();
  return branch ? branch->Run() : erNormal;
}

TScriptExitResult TIfStatement::RunGeneral() {
  TScriptStatement* branch = Truth(fParser, *Condition) ? StThen.get() : StElse.get();
  return branch ? branch->Run() : erNormal;
}

// ---------------------------------------------------------------------------------------------

void TTernaryStatement::Parse() {
  Begin();
  Skip();
  Condition = Expr();
  // Unlike the if statement, this form yields a value, so its else part is required.
  Expect(rtThen, u"then expected");
  Skip();
  StThen = Expr();
  Expect(rtElse, u"else expected");
  Skip();
  StElse = Expr();
}

void TTernaryStatement::Compile() {
  Condition->Compile();
  StThen->Compile();
  StElse->Compile();
}

// Only the chosen branch is calculated. It goes into a local first, so a branch that fails leaves
// the result slot as it was.
void TTernaryStatement::Calc(TSlot& result) {
  TScriptExpression& chosen = Truth(fParser, *Condition) ? *StThen : *StElse;
  Variant v;
  chosen.Calc(v);
  result.Set(std::move(v));
}

// ---------------------------------------------------------------------------------------------

void TForStatement::Parse() {
  Begin();
  auto& tk = *fParser.Tokenizer;
  if (AtReserved(rtParallel)) {
    IsParallel = true;
    Skip();
  }
  Skip(); // "for"
  bool inlineVar = false;
  if (AtReserved(rtVar)) {
    inlineVar = true;
    Skip();
  }
  if (tk.Empty || !(tk.Token.TokenType == ttVar || tk.Token.TokenType == ttFunc))
    tk.Error(u"Variable expected");
  const std::u16string name = tk.Token.OriginalName;
  const int nameLine = tk.Token.Line;
  // Inside a function the name is looked for among the locals, then outside, and an unknown one
  // becomes a new local. Outside functions an unknown name is an error unless it was introduced
  // with var.
  TScriptFunc* local = fParser.LocalFunc;
  if (local) {
    LoopVar = local->LocalVars.GetVariable(name, false);
    if (!LoopVar)
      LoopVar = fParser.FindVariable(name, false, false);
    if (!LoopVar)
      LoopVar = local->LocalVars.AddLocalVariable(name, varEmpty);
  } else {
    LoopVar = fParser.FindVariable(name, true, inlineVar);
  }
  Skip();
  if (!LoopVar) {
    // Skip may already have moved to a later line, so the line of the name is put back before the
    // error is reported.
    tk.Line = nameLine;
    tk.Error(TScriptTokenizer::Format(u"Variable '%s' not declared", name));
  }
  if (!tk.Empty && tk.Token.TokenType == ttTypePref && inlineVar) {
    Skip();
    LoopVar->DataType = DataTypeFromName(tk.Token.Name);
    Skip();
  }
  // The empty name restricts this to the plain sign; a compound assignment falls through to the
  // other branch and is reported there.
  if (!tk.Empty && tk.Token.TokenType == ttAssign && tk.Token.Name.empty()) {
    if (inlineVar)
      LoopVar->DataType = varInteger;
    Skip();
    FromValue = Expr();
    // A constant start is converted once, here, and its expression dropped. A null FromValue in a
    // counting loop therefore tells Run to use ConstFromValue.
    if (FromValue->IsConstant()) {
      try {
        ConstFromValue = FromValue->GetItem(0).Value.AsInteger();
      } catch (const EVariantError& e) {
        tk.Error(common::Utf8ToUtf16(e.what()));
      }
      FromValue.reset();
    }
    if (!(AtReserved(rtTo) || AtReserved(rtDownto)))
      tk.Error(u"to expected");
    // Has to be read before Skip, while the direction word is still the current token.
    IsDownto = AtReserved(rtDownto);
    Skip();
    ToValue = Expr();
  } else {
    if (tk.Empty || !SameText(tk.Token.Name, u"in"))
      tk.Error(u":= expected.");
    Skip();
    FromValue = Expr();
    IsIn = true;
    // The optional index part names a variable that receives the position of each item. It is made
    // an integer even if it existed before with another type.
    if (!tk.Empty && SameText(tk.Token.Name, u"index")) {
      Skip();
      if (tk.Empty || !(tk.Token.TokenType == ttVar || tk.Token.TokenType == ttFunc))
        tk.Error(u"Variable expected");
      if (local) {
        IndexVar = local->LocalVars.GetVariable(tk.Token.OriginalName, false);
        if (!IndexVar)
          IndexVar = local->LocalVars.AddLocalVariable(tk.Token.OriginalName, varInteger);
      } else {
        IndexVar = fParser.FindVariable(tk.Token.OriginalName, true, true);
      }
      IndexVar->DataType = varInteger;
      Skip();
    }
  }
  Expect(rtDo, u"do expected");
  Skip();
  Loop = Statement();
}

void TForStatement::Compile() {
  if (FromValue)
    FromValue->Compile();
  if (ToValue)
    ToValue->Compile();
  if (Loop)
    Loop->Compile();
  // The block's statements are reached through raw pointers into its List, which saves a call per
  // pass. The list must not change after Compile, or these pointers dangle.
  fBlock = dynamic_cast<TScriptStatementSequence*>(Loop.get());
  if (fBlock) {
    fFirst = fBlock->List.data();
    fLast = fFirst + fBlock->List.size();
  }
}

// Runs the body once. Continue ends only this pass, while break, exit, raise and a halt set stop;
// the caller passes the result through LoopResult.
inline TScriptExitResult TForStatement::Pass(bool& stop) {
  TScriptExitResult r = erNormal;
  if (fBlock) {
    for (const auto* s = fFirst; s != fLast; ++s) {
      r = (*s)->Run();
      if (r != erNormal || fParser.HaltFlag)
        break;
    }
  } else if (Loop) {
    r = Loop->Run();
  }
  stop = (r != erNormal && r != erContinue) || fParser.HaltFlag;
  return r;
}

TScriptExitResult TForStatement::Run() {
  // RunMainLoop may run the whole loop itself and then gives its result; without one the loop is
  // run here, statement by statement.
  if (auto compiled = fParser.RunMainLoop(*this))
    return *compiled;
  if (IsIn)
    return RunIn();
  // Both bounds are calculated once, the start first, before the first pass. Changing a variable
  // used in them from the body does not move the end of the loop.
  const int32_t from = FromValue ? IntegerOf(fParser, *FromValue) : ConstFromValue;
  const int32_t to = IntegerOf(fParser, *ToValue);
  if (IsParallel) {
    // A parallel counting loop runs its passes one after another, like an ordinary loop, in
    // ascending order of its bounds.
    const int32_t low = std::min(from, to), high = std::max(from, to);
    TScriptExitResult r = erNormal;
    bool stop = false;
    // The counter is 64 bits wide, so it can step past a high bound of 2147483647 and end the
    // loop.
    for (int64_t v = low; v <= high && !stop; ++v) {
      LoopVar->FValue.SetInt(varInteger, v);
      r = Pass(stop);
    }
    return LoopResult(r);
  }
  TScriptExitResult r = erNormal;
  bool stop = false;
  if (!IsDownto) {
    if (to < from)
      return erNormal;
    LoopVar->FValue.SetInt(varInteger, from);
    // The number of passes is fixed beforehand, in 64 bits so that the full integer range fits.
    // From 1 to 3 gives three passes even if the body changes the variable: set to 10 in the first
    // pass, it is 11 in the second.
    for (int64_t passes = int64_t{to} - from + 1; passes > 0; --passes) {
      r = Pass(stop);
      if (stop)
        break;
      // The loop variable moves on in place, so a body that changes it moves the next values.
      Variant& v = LoopVar->FValue;
      const int32_t current = v.Type() == varInteger ? static_cast<int32_t>(v.RawInt())
                                                     : static_cast<int32_t>(v.AsInt64());
      // The variable also moves on after the last pass, so a completed loop from 1 to 3 leaves it
      // at 4, while a break leaves it as the body had it. The unsigned step wraps at the upper
      // limit.
      v.SetInt(varInteger, static_cast<int32_t>(static_cast<uint32_t>(current) + 1u));
    }
    return LoopResult(r);
  }
  if (from < to)
    return erNormal;
  // Downwards the values come from a separate counter, so changes made by the body last only until
  // the next pass. A loop from 3 down to 1 whose body leaves the variable alone ends with it at 1.
  for (int64_t v = from; v >= to && !stop; --v) {
    LoopVar->FValue.SetInt(varInteger, v);
    r = Pass(stop);
  }
  return LoopResult(r);
}

TScriptExitResult TForStatement::RunIn() {
  Variant collection;
  FromValue->Calc(collection);
  TScriptExitResult r = erNormal;
  bool stop = false;
  if (collection.IsArray()) {
    // The loop walks the array as it was: writes to the variable copy the shared storage first.
    const VarArray& items = collection.RawArray();
    for (size_t i = 0; i < items.Items.size() && !stop; ++i) {
      LoopVar->FValue = items.Items[i];
      // The index follows the array's own bounds: with Low = 1 the first element has index 1.
      if (IndexVar)
        IndexVar->FValue.SetInt(varInteger, items.Low + static_cast<int64_t>(i));
      r = Pass(stop);
    }
    return LoopResult(r);
  }
  if (collection.Type() == varString || collection.Type() == varUString) {
    const std::u16string& text = collection.RawString();
    // Text is walked one UTF-16 unit at a time and its index counts from 1, so "ab" gives a with 1
    // and b with 2.
    for (size_t i = 0; i < text.size() && !stop; ++i) {
      LoopVar->FValue = Variant::OfChar(text[i]);
      if (IndexVar)
        IndexVar->FValue.SetInt(varInteger, static_cast<int64_t>(i) + 1);
      r = Pass(stop);
    }
    return LoopResult(r);
  }
  if (collection.Type() == varObject) {
    TObject* object = collection.AsObject();
    // A null object has no enumerator and is reported below as class nil. Positions of enumerated
    // items count from 0, unlike those in text.
    if (auto items = object ? EnumeratorOf(fParser, *object) : nullptr) {
      // Stop is tested before Next, so a loop left early does not advance the enumerator once
      // more.
      for (int64_t i = 0; !stop && items->Next(); ++i) {
        items->GetCurrent(LoopVar->FValue);
        if (IndexVar)
          IndexVar->FValue.SetInt(varInteger, i);
        r = Pass(stop);
      }
      return LoopResult(r);
    }
    fParser.RuntimeError(TScriptTokenizer::Format(u"No enumerator found for class %s",
                                                  object ? object->ClassName() : u"nil"));
  }
  fParser.RuntimeError(TScriptTokenizer::Format(u"No enumerator found for simple type %s",
                                                IntToText(collection.Type())));
}

// ---------------------------------------------------------------------------------------------

void TWhileStatement::Parse() {
  Begin();
  Skip();
  Condition = Expr();
  Expect(rtDo, u"do expected");
  Skip();
  Loop = Statement();
}

void TWhileStatement::Compile() {
  Condition->Compile();
  if (Loop)
    Loop->Compile();
}

// The condition is calculated again before each pass, also after a continue. Without a body, only
// the condition can end the loop.
TScriptExitResult TWhileStatement::Run() {
  if (auto compiled = fParser.RunMainLoop(*this))
    return *compiled;
  TScriptExitResult r = erNormal;
  while (Truth(fParser, *Condition)) {
    r = Loop ? Loop->Run() : erNormal;
    if ((r != erNormal && r != erContinue) || fParser.HaltFlag)
      break;
  }
  return LoopResult(r);
}

void TRepeatStatement::Parse() {
  Begin();
  Skip();
  // The body is a sequence without begin and end of its own; its parsing stops at until, which is
  // then expected here.
  auto body = std::make_unique<TScriptStatementSequence>(stSequence, fParser, this);
  body->Parse();
  Loop = std::move(body);
  Expect(rtUntil, u"until expected");
  Skip();
  Condition = Expr();
}

void TRepeatStatement::Compile() {
  Loop->Compile();
  Condition->Compile();
}

TScriptExitResult TRepeatStatement::Run() {
  if (auto compiled = fParser.RunMainLoop(*this))
    return *compiled;
  TScriptExitResult r = erNormal;
  for (;;) {
    r = Loop->Run();
    // Continue falls through to the until condition, whereas break, exit, raise and a halt leave
    // without calculating it.
    if ((r != erNormal && r != erContinue) || fParser.HaltFlag)
      break;
    if (Truth(fParser, *Condition))
      break;
  }
  return LoopResult(r);
}

// ---------------------------------------------------------------------------------------------

template <typename Branch, typename Otherwise>
void TScriptStatement::ParseCase(std::unique_ptr<TScriptExpression>& selector, Branch&& branch,
                                 Otherwise&& otherwise) {
  // Shared by the statement and the expression form of case. Each call of branch or otherwise must
  // consume its own part; the closing end is left unread for the caller.
  Begin();
  auto& tk = *fParser.Tokenizer;
  Skip();
  selector = Expr();
  Expect(rtOf, u"of expected");
  Skip();
  while (!tk.Empty && !AtReserved(rtEnd)) {
    if (AtReserved(rtElse)) {
      Skip();
      otherwise();
      if (!tk.Empty && tk.Token.TokenType == ttDelimiter)
        Skip();
      continue;
    }
    // A reserved word cannot start a label; reading on from it would never end.
    if (tk.Token.TokenType == ttReserved)
      tk.TokenError(u"Unexpected token %s");
    branch();
  }
}

void TCaseStatement::Parse() {
  auto& tk = *fParser.Tokenizer;
  ParseCase(
      Selector,
      [&] {
        // Collects all labels of one branch before its statement: in "1, 3..5: s" a comma leads to
        // the next label and the colon ends the list.
        TCaseItem item;
        for (;;) {
          auto label = Expr();
          if (label->Empty())
            tk.Error(u"Expression expected");
          item.Values.push_back(std::move(label));
          if (!tk.Empty && tk.Token.TokenType == ttParamdiv) {
            Skip();
            continue;
          }
          if (!tk.Empty && tk.Token.TokenType == ttTypePref) {
            Skip();
            break;
          }
          tk.Error(u": expected");
        }
        item.Statement = Statement();
        if (!tk.Empty && tk.Token.TokenType == ttDelimiter)
          Skip();
        Cases.push_back(std::move(item));
      },
      [&] { ElseItem = Statement(); });
  if (!tk.Empty)
    Skip(); // "end"
}

void TCaseStatement::Compile() {
  Selector->Compile();
  for (auto& c : Cases) {
    for (auto& v : c.Values)
      v->Compile();
    if (c.Statement)
      c.Statement->Compile();
  }
  if (ElseItem)
    ElseItem->Compile();
}

TScriptExitResult TCaseStatement::Run() {
  // The selector is calculated once. Labels are calculated in written order up to the first match,
  // so of two branches with the same label the earlier one runs, and later labels have no effects.
  Variant selector;
  Selector->Calc(selector);
  for (auto& c : Cases) {
    for (auto& label : c.Values) {
      Variant v;
      label->Calc(v);
      bool match;
      try {
        match = LabelMatches(v, selector);
      } catch (const EVariantError& e) {
        fParser.RuntimeError(common::Utf8ToUtf16(e.what()));
      }
      if (match)
        return c.Statement ? c.Statement->Run() : erNormal;
    }
  }
  return ElseItem ? ElseItem->Run() : erNormal;
}

void TExCaseStatement::Parse() {
  auto& tk = *fParser.Tokenizer;
  ParseCase(
      Selector,
      [&] {
        TExCaseItem item;
        item.Value = Expr();
        if (item.Value->Empty())
          tk.Error(u"Expression expected");
        if (tk.Empty || tk.Token.TokenType != ttTypePref)
          tk.Error(u": expected");
        Skip();
        item.Expression = Expr();
        if (item.Expression->Empty())
          tk.Error(u"Expression expected");
        // The separator after a branch; an "end" right after it closes the case.
        if (!AtReserved(rtEnd))
          Skip();
        Cases.push_back(std::move(item));
      },
      [&] { ElseItem = Expr(); });
  // Running out of text before end is an error here, checked before the word is skipped.
  if (tk.Empty)
    tk.Error(u"end expected but '' found");
  Skip();
}

void TExCaseStatement::Compile() {
  Selector->Compile();
  for (auto& c : Cases) {
    c.Value->Compile();
    c.Expression->Compile();
  }
  if (ElseItem)
    ElseItem->Compile();
}

// Calculates the expression of the first matching branch only; the other branches are not touched.
void TExCaseStatement::Calc(TSlot& result) {
  Variant selector;
  Selector->Calc(selector);
  Variant v;
  for (auto& c : Cases) {
    Variant label;
    c.Value->Calc(label);
    if (LabelMatches(label, selector)) {
      c.Expression->Calc(v);
      result.Set(std::move(v));
      return;
    }
  }
  // Without a match and without else the value is unassigned.
  if (ElseItem)
    ElseItem->Calc(v);
  result.Set(std::move(v));
}

// ---------------------------------------------------------------------------------------------

void TFlowControlStatement::Parse() {
  Begin();
  auto& tk = *fParser.Tokenizer;
  switch (tk.Token.ReservedType) {
  case rtBreak:
    Kind = erBreak;
    break;
  case rtContinue:
    Kind = erContinue;
    break;
  case rtExit:
    Kind = erExit;
    break;
  default:
    tk.Error(u"break/continue/exit expected");
  }
  // The mark is derived from the numeric value of Kind, so renumbering the exit results would
  // change the marks too.
  if (tk.ScriptUnit)
    tk.ScriptUnit->MarkCodeLine(tk.Token.Line, static_cast<uint8_t>(4 << Kind));
  Skip();
  // Only exit can carry a value, given in brackets. Without one ExitExp stays null and Run just
  // returns the kind.
  if (Kind == erExit && !tk.Empty && tk.Token.TokenType == ttBracket)
    ExitExp = Expr();
  EndPos = tk.Token.EndPos;
}

void TFlowControlStatement::Compile() {
  if (ExitExp)
    ExitExp->Compile();
  // Exit is valid anywhere. Break and continue need a loop among the enclosing statements, which
  // the walk along the parents looks for at any depth.
  if (Kind == erExit)
    return;
  for (TScriptStatement* s = fParent; s; s = s->Parent())
    if (dynamic_cast<TForStatement*>(s) || dynamic_cast<TWhileStatement*>(s) ||
        dynamic_cast<TRepeatStatement*>(s))
      return;
  const std::u16string message = u"BREAK/CONTINUE should be used inside loop only";
  // Tolerant mode records the misplaced word as a warning of error severity and lets compiling go
  // on; otherwise the exception carries the place noted by Begin.
  if (fParser.TolerantMode) {
    if (fParser.MainUnit)
      fParser.MainUnit->AddWarning(message, Line, StartPos, EndPos, swtError);
    return;
  }
  auto error = std::make_shared<EHtScriptException>(message);
  error->Sender = &fParser;
  error->Line = Line;
  error->SourcePos = StartPos;
  throw ScriptException(std::move(error));
}

TScriptExitResult TFlowControlStatement::Run() {
  if (!ExitExp)
    return Kind;
  // The value of exit(value) is stored in the variable named result, looked up on each run, before
  // erExit starts to unwind the statements.
  TExVariable* result = fParser.FindVariable(u"result", false, false);
  if (!result) {
    fParser.CurrentExpression = ExitExp.get();
    fParser.RuntimeError(u"No Result variable found for exit()");
  }
  Variant v;
  ExitExp->Calc(v);
  result->SetValue(v);
  return erExit;
}

// ---------------------------------------------------------------------------------------------

void TRaiseStatement::Parse() {
  Begin();
  Skip();
  Ex = Expr();
}

void TRaiseStatement::Compile() {
  Ex->Compile();
}

TScriptExitResult TRaiseStatement::Run() {
  // A raise without an expression throws nothing itself: erRaise travels up to the enclosing
  // except part, where RunExcept throws the caught exception again.
  if (Ex->Empty())
    return erRaise;
  Variant v;
  Ex->Calc(v);
  // The raised object carries no line of its own: the engine records this one, also for a value
  // that is no object to raise.
  fParser.CurrentExpression = Ex.get();
  TObject* object = nullptr;
  try {
    object = VarToObjectChecked(v);
  } catch (const ScriptException& e) {
    fParser.RuntimeError(e.Message());
  }
  // The context has to be recorded before the throw, while CurrentExpression still points at this
  // statement's expression.
  fParser.RecordExceptionContext();
  throw ScriptException(object->Handle());
}

// ---------------------------------------------------------------------------------------------

void TTryExceptStatement::Parse() {
  Begin();
  auto& tk = *fParser.Tokenizer;
  Skip();
  StTry = std::make_unique<TScriptStatementSequence>(stSequence, fParser, this);
  StTry->Parse();
  if (!(AtReserved(rtExcept) || AtReserved(rtFinally)))
    tk.Error(u"except of finally expected");
  IsFinally = AtReserved(rtFinally);
  Skip();
  if (!IsFinally && AtReserved(rtOn)) {
    // After on come the variable, a colon, the class name and do. The variable is made an object
    // variable and receives the exception while the except part runs.
    Skip();
    ExceptVar = fParser.FindVariable(tk.Token.OriginalName, true, true);
    Skip();
    if (tk.Empty || tk.Token.TokenType != ttTypePref)
      tk.Error(u": expected");
    Skip();
    ExceptVar->DataType = varObject;
    ExceptVar->DeclaredClass = fParser.FindClass(tk.Token.OriginalName);
    Skip();
    Expect(rtDo, u"do expected");
    Skip();
  }
  StExcept = std::make_unique<TScriptStatementSequence>(stSequence, fParser, this);
  StExcept->Parse();
  if (!AtReserved(rtEnd))
    tk.TokenError(u"end expected but '%s' found");
  Skip();
}

void TTryExceptStatement::Compile() {
  StTry->Compile();
  StExcept->Compile();
}

TScriptExitResult TTryExceptStatement::Run() {
  return IsFinally ? RunFinally() : RunExcept();
}

// The finally part runs on both ways out of the try part.
TScriptExitResult TTryExceptStatement::RunFinally() {
  TScriptExitResult r;
  try {
    r = StTry->Run();
  } catch (...) {
    // The failure's context is set aside while the finally part runs, so that errors handled
    // inside it do not replace the recorded place, and is put back before the same exception goes
    // on.
    auto context = fParser.TakeExceptionContext();
    StExcept->Run();
    fParser.RestoreExceptionContext(std::move(context));
    throw;
  }
  TScriptExitResult f = StExcept->Run();
  // The finally part decides the result only if the try part ended normally: when the try part
  // exits and the finally part breaks, the exit stands.
  if (r == erNormal && (f == erExit || f == erBreak || f == erRaise))
    return f;
  return r;
}

TScriptExitResult TTryExceptStatement::RunExcept() {
  // The exception is copied out so that the except part runs after the C++ handler has ended.
  // Variant errors are wrapped, so scripts see them as exceptions like any other.
  std::optional<ScriptException> caught;
  try {
    return StTry->Run();
  } catch (ScriptException& e) {
    caught = e;
  } catch (const EVariantError& e) {
    caught = ScriptException(std::make_shared<EHtScriptException>(common::Utf8ToUtf16(e.what())));
  }
  if (!caught->AsException())
    throw *caught; // objects of other classes pass through untouched
  // Once handled, the failure is over: the next one records its own line.
  auto context = fParser.TakeExceptionContext();
  // The outer exception is remembered because an except part can contain another try; once the
  // inner one is over, the outer object is current again.
  TObject* previous = fParser.ExceptionObject;
  fParser.ExceptionObject = caught->Object();
  if (ExceptVar)
    ExceptVar->FValue = ObjectToVar(caught->Object());
  // Done in a destructor so that it happens however the except part is left, including by an
  // exception thrown from it.
  struct EndExcept {
    THtScriptParser& P;
    TExVariable* Var;
    TObject* Previous;
    // The exception ends with its except part: nothing may refer to it afterwards.
    ~EndExcept() {
      P.ExceptionObject = Previous;
      if (Var)
        Var->FValue = Variant::Null();
    }
  } end{fParser, ExceptVar, previous};
  TScriptExitResult r = StExcept->Run();
  // The script asked for the same exception again. Its saved context goes back first, so the
  // failure keeps the place where it first arose.
  if (r == erRaise) {
    fParser.RestoreExceptionContext(std::move(context));
    throw *caught;
  }
  // The exception is finished with: an exception object the script created dies here, as an
  // exception does once handled, instead of piling up in the engine until it is destroyed.
  auto& owned = fParser.ScriptObjects;
  // The object is looked up by address. One that is not in ScriptObjects is not owned there, and
  // the loop then removes nothing.
  TObject* handled = caught->Object();
  for (auto it = owned.begin(); it != owned.end(); ++it) {
    if (it->get() == handled) {
      owned.erase(it);
      break;
    }
  }
  if (r == erExit || r == erBreak)
    return r;
  return erNormal;
}

} // namespace qev::client
