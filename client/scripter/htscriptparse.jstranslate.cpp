// Translation of the script language to JavaScript. The rendering keeps the script's meaning
// where JavaScript can: right operands of equal precedence keep their brackets, "downto" loops
// count down, "repeat .. until c" loops while not c, texts escape their quotes, and "for .. in"
// walks the values of a collection.
#include "client/scripter/htscriptparse.jstranslate.h"

#include "client/scripter/htscriptparse.expressions.h"
#include "client/scripter/htscriptparse.registry.h"
#include "client/scripter/htscriptparse.statements.h"

#include <algorithm>
#include <cmath>

namespace qev::client {

namespace {

using std::u16string;
// A plain pointer, so it cannot be added to a string literal; texts that begin with a literal wrap
// it in u16string first.
constexpr const char16_t* LineBreak = u"\r\n";

// Op is the outermost operator of Expression, the one applied last. Operand compares it with the
// next operator to decide on brackets, so text pushed with the wrong Op loses or gains them.
struct TInfixItem {
  TExOperation Op;
  u16string Expression;
};

// Being noreturn, it lets a function such as InlineStatement end in a refusal without returning a
// value.
[[noreturn]] void Refuse(const char16_t* message) {
  RaiseScriptError(message);
}

// Builds a single-quoted JavaScript literal: it's becomes 'it\'s'. The backslash needs its own
// case, or one in the text would join with the next character into an escape. Characters not
// listed pass unchanged.
u16string Quoted(const u16string& text) {
  u16string out = u"'";
  for (char16_t c : text) {
    switch (c) {
    case u'\\':
      out += u"\\\\";
      break;
    case u'"':
      out += u"\\\"";
      break;
    case u'\'':
      out += u"\\'";
      break;
    case u'\t':
      out += u"\\t";
      break;
    case u'\b':
      out += u"\\b";
      break;
    case u'\r':
      out += u"\\r";
      break;
    case u'\n':
      out += u"\\n";
      break;
    default:
      out += c;
    }
  }
  return out + u"'";
}

// "0.########" with "." as the separator.
u16string FloatText(double value) {
  // These are caught before formatting because snprintf would write nan or inf, which are not
  // JavaScript numbers.
  if (std::isnan(value))
    return u"NaN";
  if (std::isinf(value))
    return value > 0 ? u"Infinity" : u"-Infinity";
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.8f", value);
  std::string text = buffer;
  // Trailing zeros go first, then a point left bare: 2.5 gives 2.50000000 and then 2.5, while 100
  // gives 100.00000000, then "100." and 100. The point stops the loop before it reaches zeros of
  // the whole part.
  while (!text.empty() && text.back() == '0')
    text.pop_back();
  if (!text.empty() && text.back() == '.')
    text.pop_back();
  // A tiny negative value rounds to -0.00000000, which the trimming above leaves as -0.
  if (text == "-0")
    text = "0";
  return u16string(text.begin(), text.end());
}

// Folding to lower case makes Total and total one variable in JavaScript, which tells them apart.
// The name new is reserved there, hence the prefix.
u16string VariableName(const TExVariable& v) {
  u16string name = LowerName(v.Name);
  return name == u"new" ? u"xnew" : name;
}

// Gives only the text between two operands. The unary operators, eoIndex, eoRange and eoDivInt are
// rendered by ExpressionAsJScript before it gets here, so the default case does not serve them.
const char16_t* BinaryText(TExOperation op) {
  switch (op) {
  case eoPlus:
    return u" + ";
  case eoMinus:
    return u" - ";
  case eoMul:
    return u" * ";
  case eoDiv:
    return u" / ";
  case eoMod:
    return u"%";
  case eoAnd:
    return u" && ";
  case eoOr:
    return u" || ";
  case eoXor:
    return u" ^ ";
  case eoShl:
    return u" << ";
  case eoShr:
    return u" >> ";
  case eoEq:
    return u" == ";
  case eoNotEQ:
    return u" !== ";
  case eoAbove:
    return u" > ";
  case eoAboveEq:
    return u" >= ";
  case eoLess:
    return u" < ";
  case eoLessEq:
    return u" <= ";
  case eoIs:
    return u" instanceof ";
  case eoIn:
    return u" in ";
  case eoNotIn:
    return u" ! in  ";
  default:
    return u" ";
  }
}

class TInfixStack {
public:
  void Push(TExOperation op, u16string text) { fItems.push_back({op, std::move(text)}); }
  TInfixItem Pop() {
    // Raises a script error when an expression has fewer operands than its operators need; back()
    // on an empty vector would be undefined.
    if (fItems.empty())
      Refuse(u"Infix stack is empty");
    TInfixItem item = std::move(fItems.back());
    fItems.pop_back();
    return item;
  }
  bool Empty() const { return fItems.empty(); }

private:
  std::vector<TInfixItem> fItems;
};

// An operand binding less tightly than the operator, or a right operand binding equally, is
// bracketed; plain operands carry eoNot, which binds tightest.
u16string Operand(const TInfixItem& item, TExOperation op, bool right) {
  // For a - (b - c) the right item carries eoMinus, equal to the outer operator, so it is
  // bracketed; as the left operand of the same operator it would not be, since (a - b) - c reads
  // the same without brackets.
  const int inner = OperationPrecedence(item.Op);
  const int outer = OperationPrecedence(op);
  const bool isOperator = item.Op != eoNot;
  if (inner < outer || (right && isOperator && inner == outer))
    return u"(" + item.Expression + u")";
  return item.Expression;
}

u16string InlineStatement(const TScriptStatement& statement, const u16string& offset) {
  // The outer brackets let the caller push the result as a plain operand (eoNot) whatever
  // operators surround it. JavaScript requires an else branch, so a missing one is written as
  // undefined.
  if (auto* t = dynamic_cast<const TTernaryStatement*>(&statement))
    return u"( " + ExpressionAsJScript(*t->Condition, offset) + u" ? " +
           ExpressionAsJScript(*t->StThen, offset) + u" : " +
           (t->StElse ? ExpressionAsJScript(*t->StElse, offset) : u"undefined") + u")";
  Refuse(u"Inline case statement cannot be translated into JavaScript");
}

// An absent statement gives empty text. The first line comes back without indentation, which the
// caller has already written; offset serves only the lines after it.
u16string Block(const TScriptStatement* statement, const u16string& offset,
                const u16string& returnVar) {
  if (!statement)
    return u"";
  return StatementAsJScript(*statement, offset, returnVar);
}

} // namespace

// Runs over the items in postfix order, keeping finished pieces of text on a stack. For a - (b -
// c) the items are a, b, c, minus, minus: the first minus leaves "b - c" tagged eoMinus, the
// second pops it as its right operand and brackets it. A non-empty assignExp becomes an extra last
// argument of the final call, which is how an assignment to a member with parameters is written.
u16string ExpressionAsJScript(const TScriptExpression& expression, const u16string& offset,
                              const u16string& assignExp) {
  TInfixStack stack;
  const int count = expression.ItemsCount();
  for (int i = 0; i < count; ++i) {
    const TExItem& item = expression.GetItem(i);
    switch (item.ItemType) {
    // Grouping is already expressed by the order of the items, and Operand puts back the brackets
    // that JavaScript needs.
    case xtNone:
    case xtBracket:
      break;
    case xtString:
      stack.Push(eoNot, item.Value.IsString() ? Quoted(item.Value.RawString()) : u"''");
      break;
    case xtInteger:
    case xtInt64:
      stack.Push(eoNot, IntToText(item.Value.AsInt64()));
      break;
    case xtFloat:
      stack.Push(eoNot, FloatText(item.Value.AsDouble()));
      break;
    case xtBoolean:
      stack.Push(eoNot, item.Value.AsBoolean() ? u"true" : u"false");
      break;
    case xtVar:
      stack.Push(eoNot, VariableName(*item.Variable));
      break;
    case xtClass:
      stack.Push(eoNot, item.ScriptClass->Name);
      break;
    case xtProcRef:
      // The referenced routine is written out in full, heading included, as a function expression
      // at the place of use.
      stack.Push(eoNot, FunctionAsJScript(*item.SF));
      break;
    case xtStatement:
      stack.Push(eoNot, InlineStatement(*item.Statement, offset));
      break;
    case xtOperation: {
      const TExOperation op = item.Operation;
      if (op == eoRef)
        Refuse(u"Pointer reference is not supported in JS");
      if (op == eoAddress)
        Refuse(u"Object is not supported in JS");
      if (op == eoNot || op == eoUnarMinus) {
        const TInfixItem operand = stack.Pop();
        const u16string text = Operand(operand, op, false);
        // The space before the minus keeps a doubled negation as " - -x"; without it the text
        // would read --x, a decrement.
        stack.Push(op, (op == eoNot ? u"!" : u" -") + text);
        break;
      }
      // The right operand was pushed last, so it comes off first; swapping these two lines would
      // reverse every subtraction and comparison.
      const TInfixItem right = stack.Pop();
      const TInfixItem left = stack.Pop();
      if (op == eoRange) {
        stack.Push(op, u"[" + left.Expression + u"-" + right.Expression + u"]");
        break;
      }
      if (op == eoDivInt) {
        // The slash binds tighter than the bar, and |0 drops the fraction: 7 div 2 gives (7 /
        // 2|0), which is 3. The operands are bracketed as for eoDiv, and the result's own brackets
        // make it a plain operand.
        stack.Push(eoNot, u"(" + Operand(left, eoDiv, false) + u" / " +
                              Operand(right, eoDiv, true) + u"|0)");
        break;
      }
      if (op == eoIndex) {
        // The square brackets already delimit the index, so it needs no brackets of its own even
        // when it is a sum.
        stack.Push(eoNot, left.Expression + u"[" + right.Expression + u"]");
        break;
      }
      if (op == eoIs) {
        stack.Push(op, left.Expression + BinaryText(op) + right.Expression);
        break;
      }
      // The result keeps its operator, so the next one can judge it: a + b pushed with eoPlus is
      // bracketed once a multiplication takes it as an operand.
      stack.Push(op, Operand(left, op, false) + BinaryText(op) + Operand(right, op, true));
      break;
    }
    case xtFunction: {
      // Arguments come off the stack last to first, so the array is filled from its end to restore
      // their written order. Commas separate them, so their operators do not matter here.
      std::vector<u16string> args(item.ParamCount);
      for (int a = item.ParamCount - 1; a >= 0; --a)
        args[a] = stack.Pop().Expression;
      u16string joined;
      for (size_t a = 0; a < args.size(); ++a)
        joined += (a ? u", " : u"") + args[a];
      // Only the last item is the target of the assignment; calls earlier in the chain keep their
      // own arguments.
      if (i == count - 1 && !assignExp.empty())
        joined += (joined.empty() ? u"" : u", ") + assignExp;
      if (item.FuncType == ftFunction) {
        // The array constructor may be named on the item or on the routine bound to it, so both
        // are checked; it becomes an array literal such as [1, 2].
        if (item.MethodName == u"_createarray" ||
            (item.Func && item.Func->FunName == u"_createarray")) {
          stack.Push(eoNot, u"[" + joined + u"]");
          break;
        }
        const u16string name = item.Func ? item.Func->Name : item.MethodName;
        stack.Push(eoNot, name + u"(" + joined + u")");
        break;
      }
      // A member called on a class takes the class name as its target, so nothing more is popped;
      // popping here would take an operand of the surrounding expression.
      if (item.ScriptClass) {
        stack.Push(eoNot, item.ScriptClass->Name + u"." + item.MethodName + u"(" + joined + u")");
        break;
      }
      // The instance lies beneath the arguments, so it can be popped only after all of them.
      const TInfixItem object = stack.Pop();
      if (item.MethodName == u"[") {
        stack.Push(eoNot, object.Expression + u"[" + joined + u"]");
        break;
      }
      stack.Push(eoNot, object.Expression + u"." + item.MethodName + u"(" + joined + u")");
      break;
    }
    }
  }
  // An expression that left nothing on the stack, such as one without items, is refused by Pop.
  return stack.Pop().Expression;
}

// Tries the statement types in turn and renders the first that fits, calling itself for nested
// bodies. The caller has already indented the first line by offset; returnVar is the name that an
// exit without a value returns.
u16string StatementAsJScript(const TScriptStatement& statement, const u16string& offset,
                             const u16string& returnVar) {
  const u16string offset2 = offset + u"  ";
  if (auto* s = dynamic_cast<const TScriptStatementSequence*>(&statement)) {
    u16string text;
    for (size_t i = 0; i < s->List.size(); ++i) {
      text += StatementAsJScript(*s->List[i], offset, returnVar);
      // Indentation is written only between statements. After the last one just the line break
      // follows, so the caller can put its closing brace at its own depth.
      text += i + 1 < s->List.size() ? LineBreak + offset : u16string(LineBreak);
    }
    return text;
  }
  if (auto* s = dynamic_cast<const TAssignStatement*>(&statement)) {
    // Without a right side the statement is a bare call or expression.
    if (!s->Right)
      return ExpressionAsJScript(*s->Left, offset) + u";";
    const u16string right = ExpressionAsJScript(*s->Right, offset);
    // The last item of the left side is what gets assigned, and its kind decides between a
    // property, a setter call and a plain target.
    const TExItem& last = s->Left->GetItem(s->Left->ItemsCount() - 1);
    const u16string op = s->Operation == eoPlus    ? u" += "
                         : s->Operation == eoMinus ? u" -= "
                         : s->Operation == eoMul   ? u" *= "
                                                   : u" = ";
    if (last.ItemType == xtFunction && last.MethodName != u"[") {
      if (last.ParamCount == 0) {
        u16string left = ExpressionAsJScript(*s->Left, offset);
        // A member without parameters is rendered with an empty argument list, so cutting two
        // characters turns obj.Width() into obj.Width, and the statement becomes obj.Width = 5;
        return left.substr(0, left.size() - 2) + op + right + u";";
      }
      // A member with parameters is assigned through a call that takes the new value last:
      // obj.Cell(1) := 5 becomes obj.Cell(1, 5);
      return ExpressionAsJScript(*s->Left, offset, right) + u";";
    }
    return ExpressionAsJScript(*s->Left, offset) + op + right + u";";
  }
  if (auto* s = dynamic_cast<const TIfStatement*>(&statement)) {
    u16string text = u"if (" + ExpressionAsJScript(*s->Condition, offset) + u") { " + LineBreak +
                     offset + u"  " + Block(s->StThen.get(), offset2, returnVar) + LineBreak +
                     offset + u"}";
    if (s->StElse)
      text += u" else {" + u16string(LineBreak) + offset + u"  " +
              Block(s->StElse.get(), offset2, returnVar) + LineBreak + offset + u"}";
    // The semicolon has to wait for the else part; placed after the first closing brace it would
    // end the if and leave the else without one.
    return text + u";";
  }
  if (auto* s = dynamic_cast<const TForStatement*>(&statement)) {
    const u16string name = VariableName(*s->LoopVar);
    const u16string body = u"{" + u16string(LineBreak) + offset + u"  " +
                           Block(s->Loop.get(), offset2, returnVar) + LineBreak + offset + u"};";
    if (s->IsIn) {
      // The collection of "for .. in" is the loop's from-expression.
      const TScriptExpression* collection = s->FromValue ? s->FromValue.get() : s->ToValue.get();
      // The JavaScript "in" loop would yield keys, for an array its indexes as text, so "of" is
      // used.
      return u"for (var " + name + u" of " + ExpressionAsJScript(*collection, offset) + u") " +
             body;
    }
    // A start without an expression is held as a number in ConstFromValue.
    const u16string start =
        s->FromValue ? ExpressionAsJScript(*s->FromValue, offset) : IntToText(s->ConstFromValue);
    const u16string end = ExpressionAsJScript(*s->ToValue, offset);
    // For 3 downto 1 this gives for (var i=3; i >= 1;i--); both limits are included, as in the
    // upward loop.
    if (s->IsDownto)
      return u"for (var " + name + u"=" + start + u"; " + name + u" >= " + end + u";" + name +
             u"--)" + body;
    return u"for (var " + name + u"=" + start + u"; " + name + u" <= " + end + u";" + name +
           u"++)" + body;
  }
  if (auto* s = dynamic_cast<const TWhileStatement*>(&statement)) {
    u16string text =
        u"while(" + ExpressionAsJScript(*s->Condition, offset) + u"){" + LineBreak + offset;
    if (s->Loop)
      text += u"  " + Block(s->Loop.get(), offset2, returnVar) + LineBreak + offset;
    return text + u"};";
  }
  if (auto* s = dynamic_cast<const TRepeatStatement*>(&statement)) {
    u16string text = u"do {" + u16string(LineBreak) + offset;
    if (s->Loop)
      text += u"  " + Block(s->Loop.get(), offset2, returnVar) + LineBreak + offset;
    // The inner brackets make the negation cover the whole condition: until a = b becomes
    // while(!(a == b)).
    return text + u"} while(!(" + ExpressionAsJScript(*s->Condition, offset) + u"));";
  }
  if (auto* s = dynamic_cast<const TCaseStatement*>(&statement)) {
    u16string text =
        u"switch (" + ExpressionAsJScript(*s->Selector, offset) + u"){" + LineBreak + offset;
    for (const TCaseItem& c : s->Cases) {
      // Labels sharing one statement are written one after another and fall through to the same
      // body; the break after that body keeps control out of the next case.
      for (const auto& label : c.Values)
        text += u"  case " + ExpressionAsJScript(*label, offset) + u":" + LineBreak + offset;
      text += u"    " + Block(c.Statement.get(), offset2 + u"  ", returnVar) + LineBreak + offset +
              u"    break;" + LineBreak + offset;
    }
    // The default part comes last, so it needs no break.
    if (s->ElseItem)
      text += u"  default: " + Block(s->ElseItem.get(), offset2 + u"  ", returnVar) + LineBreak +
              offset;
    return text + u"};";
  }
  if (auto* s = dynamic_cast<const TFlowControlStatement*>(&statement)) {
    if (s->Kind == erBreak)
      return u"break;";
    if (s->Kind == erContinue)
      return u"continue;";
    // Break and continue have returned by now, and what remains is treated as an exit: one with an
    // expression returns it, one without returns the current value of returnVar.
    if (s->ExitExp)
      return u"return " + ExpressionAsJScript(*s->ExitExp, offset) + u";";
    return u"return " + returnVar + u";";
  }
  // A raise without an object throws _e, the name that a catch without a declared variable gives
  // its exception; the two must stay the same.
  if (auto* s = dynamic_cast<const TRaiseStatement*>(&statement))
    return u"throw " + (s->Ex ? ExpressionAsJScript(*s->Ex, offset) : u"_e") + u";";
  if (auto* s = dynamic_cast<const TTryExceptStatement*>(&statement)) {
    // No line break is added after the blocks here, because a statement sequence ends with its
    // own.
    u16string text = u"try {" + u16string(LineBreak) + offset + u"  " +
                     Block(s->StTry.get(), offset2, returnVar) + offset + u"}";
    // StExcept holds the finally block as well as the except block; IsFinally tells which one it
    // is.
    if (s->IsFinally)
      return text + u"finally {" + LineBreak + offset + u"  " +
             Block(s->StExcept.get(), offset2, returnVar) + offset + u"}";
    const u16string var = s->ExceptVar ? VariableName(*s->ExceptVar) : u"_e";
    return text + u"catch(" + var + u"){ " + LineBreak + offset + u"  " +
           Block(s->StExcept.get(), offset2, returnVar) + offset + u"}";
  }
  // A statement of any other type yields empty text, not an error.
  return u"";
}

// Writes the heading if asked, then the locals, the result variable, the body and the final
// return. Without the heading the closing brace is left out too, so the caller gets just the inner
// text.
u16string FunctionAsJScript(const TScriptFunc& func, TJsBody body) {
  u16string text;
  if (body == TJsBody::WithHeading) {
    text = u"function " + func.Name + u"(";
    for (size_t i = 0; i < func.Params.size(); ++i)
      text += (i ? u", " : u"") + LowerName(func.Params[i].Name);
    text += u"){" + u16string(LineBreak) + u"  ";
  }
  const int params = static_cast<int>(func.Params.size());
  const bool isFunction = func.ResultType != varEmpty;
  // LocalVars starts with the parameters, followed in a function by the slot of the result. Both
  // are declared elsewhere, so a function with two parameters starts here at index 3.
  const int firstLocal = params + (isFunction ? 1 : 0);
  // The variables are only read through this reference, although the cast drops const.
  auto& locals = const_cast<TExVariables&>(func.LocalVars);
  for (int i = firstLocal; i < locals.Count(); ++i) {
    text += u"var " + VariableName(locals[i]);
    // Initial values share the index of LocalVars, parameters included, and the list may be
    // shorter. A variable beyond its end, or one whose value is neither a number nor a text, is
    // declared without an initial value.
    if (static_cast<size_t>(i) < func.LocalVarsValues.size()) {
      const Variant& v = func.LocalVarsValues[i];
      if (v.Type() == varInteger || v.Type() == varInt64 || v.Type() == varSmallint)
        text += u" = " + IntToText(v.RawInt());
      else if (v.Type() == varSingle || v.Type() == varDouble || v.Type() == varCurrency)
        text += u" = " + FloatText(v.AsDouble());
      else if (v.IsString())
        text += u" = " + Quoted(v.RawString());
    }
    text += u";" + u16string(LineBreak) + u"  ";
  }
  // The name must match the one passed to the body below, so that a plain exit returns what has
  // been assigned so far.
  if (isFunction)
    text += u"var result;" + u16string(LineBreak) + u"  ";
  if (func.Body)
    text += StatementAsJScript(*func.Body, u"  ", isFunction ? u"result" : u"");
  // Covers the path that reaches the end of the body without an exit.
  if (isFunction)
    text += u"  return result;" + u16string(LineBreak);
  if (body == TJsBody::WithHeading)
    text += u"}";
  return text;
}

u16string ProgramAsJScript(THtScriptParser& parser) {
  // These pointers are borrowed from the engine, whose routines must stay in place until the text
  // is built.
  std::vector<const TScriptFunc*> routines;
  ForEachRoutine(parser, [&](std::u16string_view, TScriptFunc& f) {
    // Keeps routines that belong to this engine and have a script body to translate; those of
    // another owner, MagicFunc ones and external ones are passed over.
    if (f.Owner == &parser && !f.MagicFunc && !f.IsExternal)
      routines.push_back(&f);
  });
  // Routines are written in the order of their declaration. The sort is not stable, so those
  // declared on the same line may come in either order.
  std::sort(routines.begin(), routines.end(), [](const TScriptFunc* a, const TScriptFunc* b) {
    return a->DeclarationLine < b->DeclarationLine;
  });
  u16string text;
  for (const TScriptFunc* f : routines)
    text += FunctionAsJScript(*f) + LineBreak;
  // The main program follows the routines, at no indentation and with no result variable.
  if (parser.Tree)
    text += StatementAsJScript(*parser.Tree, u"", u"");
  return text;
}

} // namespace qev::client
