// Parsing of expressions into a postfix item list (shunting yard) and their compilation.
#include "client/scripter/htscriptparse.expressions.h"

#include "client/scripter/htscriptparse.nodes.h"
#include "client/scripter/htscriptparse.statements.h"

#include <algorithm>
#include <iterator>

namespace qev::client {

namespace {

// Converts tokens to postfix order and prepares the result for evaluation: a + b * 2 becomes a b 2
// * +. Operands go straight to fItems, while operators, brackets and open calls wait on Stack
// until a later token or the end of the expression releases them. FuncStack holds the Stack
// positions of the open calls, so that commas and closing brackets find the call they belong to.
// Both stacks are borrowed from the parser and exist only during ParseFromTokenizer. Compile then
// resolves calls, sizes the run stack and picks a direct form where one fits.
constexpr TTokenSet ValueTokens =
    TokenBit(ttVar) | TokenBit(ttStr) | TokenBit(ttNum) | TokenBit(ttInt) | TokenBit(ttBoolValue);

// eoRef also takes one operand but is written after it, so it is absent here. Code that counts
// operands has to test for it separately.
bool IsPrefix(TExOperation op) {
  return op == eoNot || op == eoUnarMinus || op == eoAddress;
}

bool IsIndexCall(const TExItem& item) {
  return item.ItemType == xtFunction && item.FuncType == ftMethod && item.MethodName == u"[";
}

} // namespace

// Comparisons fall to 0, below and, or and the arithmetic operators. So a = b and c becomes a b c
// and =, that is a = (b and c); separate comparisons joined by and need brackets.
int OperationPrecedence(TExOperation op) {
  switch (op) {
  case eoPlus:
  case eoMinus:
  case eoOr:
  case eoXor:
    return 1;
  case eoMul:
  case eoDiv:
  case eoDivInt:
  case eoMod:
  case eoAnd:
  case eoShl:
  case eoShr:
    return 2;
  case eoNot:
  case eoAddress:
  case eoUnarMinus:
    return 3;
  default:
    return 0;
  }
}

TExItem::TExItem() = default;
TExItem::TExItem(TExItem&&) noexcept = default;
TExItem& TExItem::operator=(TExItem&&) noexcept = default;
TExItem::~TExItem() = default;

TScriptExpression::TScriptExpression() = default;
TScriptExpression::~TScriptExpression() = default;

// The range test relies on the literal kinds from xtString to xtBoolean being adjacent in the
// enumeration. A signed number such as -5 is two items, the literal and eoUnarMinus, and so does
// not count as constant.
bool TScriptExpression::IsConstant() const {
  return fItems.size() == 1 && fItems[0].ItemType >= xtString && fItems[0].ItemType <= xtBoolean;
}

const TExItem& TScriptExpression::GetItem(int index) const {
  if (index < 0 || index >= ItemsCount())
    throw EVariantError("Item index out of range");
  return fItems[index];
}

TExVariable* TScriptExpression::LastVariable() const {
  if (fItems.empty() || fItems.back().ItemType != xtVar)
    return nullptr;
  return fItems.back().Variable;
}

std::u16string TScriptExpression::AsString() const {
  // The operation's numeric value indexes this table, so its order must match TExOperation.
  static const char16_t* names[] = {
      u"eoNone",  u"eoPlus",    u"eoMinus", u"eoMul",    u"eoDiv",     u"eoDivInt",   u"eoMod",
      u"eoAnd",   u"eoOr",      u"eoXor",   u"eoShl",    u"eoShr",     u"eoEq",       u"eoNotEQ",
      u"eoAbove", u"eoAboveEq", u"eoLess",  u"eoLessEq", u"eoIndex",   u"eoIs",       u"eoIn",
      u"eoNotIn", u"eoRange",   u"eoNot",   u"eoRef",    u"eoAddress", u"eoUnarMinus"};
  std::u16string text;
  for (const auto& item : fItems) {
    switch (item.ItemType) {
    case xtOperation:
      text += names[item.Operation];
      break;
    case xtString:
    case xtInteger:
    case xtInt64:
    case xtFloat:
    case xtBoolean:
      text += item.Value.ToText();
      break;
    default:
      break;
    }
    text += u" ";
  }
  return text;
}

void TScriptExpression::MoveToOutput() {
  // Whether the top is the innermost open call has to be decided before the item is moved away.
  // FuncStack is popped together with it; otherwise later commas would be counted for a call that
  // is already finished.
  const bool openCall = Stack().back().ItemType == xtFunction && !FuncStack().empty() &&
                        FuncStack().back() == static_cast<int>(Stack().size()) - 1;
  fItems.push_back(std::move(Stack().back()));
  Stack().pop_back();
  if (openCall)
    FuncStack().pop_back();
}

// The bracket itself stays on the stack. If there is none, the stack ends up empty, which callers
// use to tell that a comma or closing bracket belongs to the surrounding code.
void TScriptExpression::UnwindToBracket() {
  while (!Stack().empty() && Stack().back().ItemType != xtBracket)
    MoveToOutput();
}

void TScriptExpression::PushOperator(TExOperation op) {
  // A prefix operator has no left operand to finish, so it never unwinds the stack; prefix
  // operators in a row therefore apply right to left ("not not x").
  if (!IsPrefix(op)) {
    const int precedence = OperationPrecedence(op);
    while (!Stack().empty()) {
      const TExItem& top = Stack().back();
      if (top.ItemType == xtBracket || top.ItemType == xtFunction)
        break;
      if (top.ItemType != xtOperation)
        fParser->Tokenizer->Error(u"Invalid item in expression stack");
      // Equal precedence does not stop the loop, which makes operators group from the left: 8 - 3
      // - 2 becomes 8 3 - 2 -, giving 3.
      if (OperationPrecedence(top.Operation) < precedence)
        break;
      MoveToOutput();
    }
  }
  TExItem item;
  item.ItemType = xtOperation;
  item.Operation = op;
  Stack().push_back(std::move(item));
}

// Reads one expression starting at the current token and stops at the first token that cannot
// continue it, leaving that token current for the caller. Inline statements and anonymous
// functions can parse further expressions on the same parser, so each nesting level gets its own
// scratch lists.
void TScriptExpression::ParseFromTokenizer(THtScriptParser& parser) {
  fParser = &parser;
  auto& tk = *parser.Tokenizer;
  Line = tk.Token.Line;
  ScriptPos = tk.Token.StartPos;
  ScriptUnit = tk.ScriptUnit;
  if (ScriptUnit)
    ScriptUnit->MarkCodeLine(Line, 1);
  // The lists are read into the engine's scratch lists, whose room stays for the next expression.
  struct TDepth {
    size_t& Depth;
    // Done in a destructor so that the level is given back when a parse error leaves by exception
    // too.
    ~TDepth() { --Depth; }
  } depth{++parser.ExpressionDepth};
  // The depth grows by one at a time, so adding one entry is enough. The entries are held by
  // pointer and stay in place when a nested parse enlarges the list.
  if (parser.ExpressionScratch.size() < depth.Depth)
    parser.ExpressionScratch.push_back(std::make_unique<THtScriptParser::TExpressionScratch>());
  THtScriptParser::TExpressionScratch& scratch = *parser.ExpressionScratch[depth.Depth - 1];
  // A parse that ended in an error may have left items behind, so the lists are emptied on entry.
  scratch.Items.clear();
  scratch.Stack.clear();
  scratch.FuncStack.clear();
  fItems.swap(scratch.Items);
  fScratch = &scratch;
  TScriptTokenType prev = ttSpace;
  bool argsOpened = false;
  bool everPushed = false;
  auto openCall = [&](TExItem item) {
    Stack().push_back(std::move(item));
    // The call's position on Stack is recorded before its bracket is pushed, so that later tokens
    // can update its ParamCount.
    FuncStack().push_back(static_cast<int>(Stack().size()) - 1);
    argsOpened = true;
    everPushed = true;
  };
  auto pushBracket = [&](TScriptTokenType type) {
    TExItem b;
    b.ItemType = xtBracket;
    b.TokenType = type;
    Stack().push_back(std::move(b));
    everPushed = true;
  };
  auto literal = [&](TExItemType type, Variant value) {
    TExItem item;
    item.ItemType = type;
    item.StartPos = tk.Token.StartPos;
    item.Value = std::move(value);
    fItems.push_back(std::move(item));
  };
  while (!tk.Empty) {
    const TScriptToken& T = tk.Token;
    const TScriptTokenType t = T.TokenType;
    if (t == ttComment || t == ttSpace) {
      tk.NextToken();
      continue;
    }
    if (prev == ttCloseBr &&
        !(TokenBit(t) &
          (TokenBit(ttReserved) | TokenBit(ttDelimiter) | TokenBit(ttParamdiv) |
           TokenBit(ttOperation) | TokenBit(ttBool) | TokenBit(ttBoolOp) | TokenBit(ttCloseBr) |
           TokenBit(ttSquare) | TokenBit(ttCloseSquare) | TokenBit(ttRef) | TokenBit(ttMethod) |
           TokenBit(ttRange) | TokenBit(ttAssign) | TokenBit(ttTypePref))))
      tk.Error(u"; expected");
    const bool prevValue = TokenBit(prev) & ValueTokens;
    if (prevValue && (TokenBit(t) & (ValueTokens | TokenBit(ttFunc))) &&
        !SameText(T.Name, u"index"))
      tk.TokenError(u"Operation expected but %s found");
    if (prev == ttBool && t == ttBool)
      tk.Error(u"Expression expected");
    if ((prevValue || prev == ttVarType || prev == ttTypePref || prev == ttMethod) &&
        (TokenBit(t) & (ValueTokens | TokenBit(ttVarType))))
      break;
    // "for x in [1, 2] index i" and "for x in f() index i": the collection ends at "index".
    if ((prev == ttCloseBr || prev == ttCloseSquare) && t == ttVar && T.Name == u"index")
      break;
    // A member name with no bracket after it is a complete call without arguments, so it goes out
    // before the next token is handled. In a.b.c this finishes b before c is opened.
    if (prev == ttMethod && t != ttBracket && t != ttSquare && !Stack().empty())
      MoveToOutput();
    // The first token inside the brackets proves that there is at least one argument; each comma
    // adds another. So f() stays at 0, and f(1, 2) gets 1 from the literal and 2 from the comma. A
    // further opening bracket leaves the flag standing, so f((1)) is counted at the literal.
    if (argsOpened && (prev == ttBracket || prev == ttSquare) && t != ttBracket && t != ttCloseBr &&
        t != ttCloseSquare && !FuncStack().empty())
      Stack()[FuncStack().back()].ParamCount = 1;
    if (t != ttBracket && t != ttSquare)
      argsOpened = false;

    bool advance = true;
    TScriptTokenType next = t;
    switch (t) {
    case ttReserved: {
      const auto rt = T.ReservedType;
      if (rt == rtFunc || rt == rtProc) {
        TExItem item;
        item.ItemType = xtProcRef;
        item.IsAnonymous = true;
        item.StartPos = T.StartPos;
        item.SF = parser.ParseFunction(false, true);
        fItems.push_back(std::move(item));
        // The function now stands as an operand, so prev is set as if a variable had been read.
        // The loop continues without advancing because ParseFunction has already moved the
        // tokenizer on.
        prev = ttVar;
        continue;
      }
      if (rt == rtIf || rt == rtCase) {
        TExItem item;
        item.ItemType = xtStatement;
        item.StartPos = T.StartPos;
        std::unique_ptr<TScriptStatement> st;
        if (rt == rtIf)
          st = std::make_unique<TTernaryStatement>(stIf, parser, nullptr);
        else
          st = std::make_unique<TExCaseStatement>(stCase, parser, nullptr);
        st->Parse();
        item.Statement = std::move(st);
        // Straight to the output: the inline statement is a complete operand.
        fItems.push_back(std::move(item));
        prev = ttVar;
        continue;
      }
      if (rt == rtFor || rt == rtTry || rt == rtWhile || rt == rtRepeat)
        tk.Error(u"; expected");
      goto done;
    }
    case ttDelimiter:
    case ttAssign:
    case ttTypePref:
      goto done;
    case ttParamdiv: {
      // With no call or bracket opened so far, the comma separates items of the caller's own list
      // and ends this expression.
      if (!everPushed)
        goto done;
      // The comma completes the current argument: in f(a + b, c) the plus is moved out here,
      // before c is read.
      UnwindToBracket();
      if (FuncStack().empty())
        goto done;
      TExItem& call = Stack()[FuncStack().back()];
      if (IsIndexCall(call))
        tk.Error(u"Multidimension arrays are not supported");
      ++call.ParamCount;
      break;
    }
    case ttOperation:
    case ttRange:
    case ttBool:
    case ttBoolOp: {
      const std::u16string& n = T.Name;
      TExOperation op = eoNone;
      if (t == ttRange) {
        op = eoRange;
      } else if (t == ttBool) {
        // The two-character signs <> and <= must be tested before the check on the first character
        // alone, which would take both for eoLess.
        if (n == u"<>")
          op = eoNotEQ;
        else if (n == u"<=")
          op = eoLessEq;
        else if (n[0] == u'<')
          op = eoLess;
        else if (n[0] == u'=')
          op = eoEq;
        else if (n == u">=")
          op = eoAboveEq;
        else if (n[0] == u'>')
          op = eoAbove;
      } else if (t == ttBoolOp) {
        op = n[0] == u'a' ? eoAnd : n[0] == u'n' ? eoNot : n[0] == u'o' ? eoOr : eoNone;
      } else if (n == u"*") {
        op = eoMul;
      } else if (n == u"+") {
        op = eoPlus;
      } else if (n == u"-") {
        op = eoMinus;
      } else if (n == u"/") {
        op = eoDiv;
      } else if (!n.empty()) {
        switch (n[0]) {
        case u'd':
          op = eoDivInt;
          break;
        case u'm':
          op = eoMod;
          break;
        case u'x':
          op = eoXor;
          break;
        case u'i':
          op = n.size() > 1 && n[1] == u's' ? eoIs : eoIn;
          break;
        case u's':
          op = n.size() > 2 && n[2] == u'l' ? eoShl : eoShr;
          break;
        default:
          break;
        }
      }
      if (op == eoNone)
        tk.TokenError(u"Unknown Operation %s");
      // In "x not in s" the not was pushed as a prefix operator one token earlier. It is taken
      // back and merged with in to form one binary operator.
      if (op == eoIn && prev == ttBoolOp && !Stack().empty() &&
          Stack().back().ItemType == xtOperation && Stack().back().Operation == eoNot) {
        Stack().pop_back();
        op = eoNotIn;
      }
      // A sign where no left operand can stand is a prefix sign; after ".." too, so that
      // 1..-2 reads as a range to -2.
      const bool operandExpected = prev == ttParamdiv || prev == ttOperation || prev == ttBool ||
                                   prev == ttBoolOp || prev == ttBracket || prev == ttSquare ||
                                   prev == ttSpace || prev == ttRange || prev == ttAddress;
      // A prefix plus has no effect and is dropped. prev is left alone, so in + -3 the minus still
      // counts as a sign.
      if (operandExpected && op == eoPlus) {
        tk.NextNonSpace();
        continue;
      }
      if (operandExpected && op == eoMinus)
        op = eoUnarMinus;
      PushOperator(op);
      everPushed = true;
      break;
    }
    case ttVar: {
      // Names are looked up as constants first, then classes, then variables, so a constant hides
      // a variable of the same name. Its value is copied into the item during parsing.
      if (const Variant* c = parser.FindConst(T.Name)) {
        const TVarType ct = c->Type();
        if (ct <= varNull)
          literal(xtString, Variant::Null());
        else if ((ct == varInteger || (ct >= varShortInt && ct <= varLongWord) ||
                  ct == varSmallint) &&
                 c->RawInt() >= INT32_MIN && c->RawInt() <= INT32_MAX)
          literal(xtInteger, Variant::OfInt(varInteger, c->RawInt()));
        else if (ct == varLongWord)
          // An unsigned constant above the 32-bit range keeps its value.
          literal(xtInt64, *c);
        else if (ct == varCurrency)
          // A currency keeps its four decimals: as a double MaxCurrency would not fit back.
          literal(xtFloat, *c);
        else if (ct >= varSingle && ct <= varDate)
          literal(xtFloat, Variant(c->AsDouble()));
        else if (c->IsString())
          literal(xtString, Variant::OfString(varUString, c->RawString()));
        else if (ct == varBoolean)
          literal(xtBoolean, *c);
        else if (ct == varInt64 || ct == varUInt64)
          literal(xtInt64, *c);
        else if (ct == varObject && c->RawHandle() == 0)
          literal(xtInteger, Variant::OfInt(varInteger, 0));
        else
          tk.Error(u"Incorrect const type");
        break;
      }
      if (TScriptClass* cls = parser.FindClass(T.Name)) {
        TExItem item;
        item.ItemType = xtClass;
        item.ScriptClass = cls;
        item.StartPos = T.StartPos;
        fItems.push_back(std::move(item));
        break;
      }
      if (!Stack().empty() && Stack().back().ItemType == xtOperation &&
          Stack().back().Operation == eoAddress) {
        // For @Name with a known procedure, the waiting address operator is replaced by a direct
        // reference to the procedure. For another name the operator stays and applies to the
        // variable found below.
        if (TScriptFunc* f = parser.FindProcedure(T.Name)) {
          Stack().pop_back();
          TExItem item;
          item.ItemType = xtProcRef;
          item.SF = f;
          fItems.push_back(std::move(item));
          break;
        }
      }
      TExItem item;
      item.ItemType = xtVar;
      item.Variable = parser.FindVariable(T.OriginalName, true, false);
      item.StartPos = T.StartPos;
      fItems.push_back(std::move(item));
      break;
    }
    case ttStr:
      // A character is the lasting one, which a character read from a text compares with at once.
      literal(xtString, T.Name.size() == 1 ? Variant::OfChar(T.Name[0])
                                           : Variant::OfString(varUString, T.Name));
      break;
    case ttNum:
      literal(xtFloat, Variant(T.AsNumber));
      break;
    case ttInt: {
      const int64_t v = T.AsInt64;
      // Both limits are exclusive, so 2147483647 itself takes the second branch, where it still
      // gets varInteger. There 3000000000 becomes varLongWord and 5000000000 becomes varInt64.
      if (v > -2147483647 && v < 2147483647) {
        literal(xtInteger, Variant::OfInt(varInteger, v));
      } else {
        TVarType code = v >= 0 && v <= 2147483647     ? varInteger
                        : v >= 0 && v <= 4294967295LL ? varLongWord
                                                      : varInt64;
        literal(xtInt64, Variant::OfInt(code, v));
      }
      break;
    }
    case ttBracket:
    case ttSquare: {
      if (t == ttSquare) {
        // After a value or a closing bracket, [ is an index, handled as a call of a method named
        // "[" on that value. Elsewhere it starts an array literal, built by _createarray. Directly
        // after a member name neither applies: in a.Items[0] the bracket just encloses the
        // argument of the Items call that is already open.
        if (prev == ttVar || prev == ttCloseBr || prev == ttCloseSquare) {
          TExItem item;
          item.ItemType = xtFunction;
          item.FuncType = ftMethod;
          item.MethodName = u"[";
          item.StartPos = T.StartPos;
          openCall(std::move(item));
        } else if (prev != ttTypePref && prev != ttMethod) {
          TExItem item;
          item.ItemType = xtFunction;
          item.FuncType = ftFunction;
          item.Func = parser.FindProcedure(u"_createarray");
          item.MethodName = u"_createarray";
          item.StartPos = T.StartPos;
          openCall(std::move(item));
        }
      }
      pushBracket(t);
      break;
    }
    case ttCloseBr:
    case ttCloseSquare: {
      UnwindToBracket();
      // No opening bracket was found in this expression, so the closing one belongs to the caller
      // and stays unread.
      if (Stack().empty())
        goto done;
      if (t == ttCloseBr && Stack().back().TokenType == ttSquare)
        tk.Error(u"] expected");
      if (t == ttCloseSquare && Stack().back().TokenType == ttBracket)
        tk.Error(u") expected");
      Stack().pop_back();
      // With the bracket gone, an open call directly beneath it is complete. For plain grouping,
      // as in (a + b) * c, the test fails and nothing is moved.
      if (!Stack().empty() && Stack().back().ItemType == xtFunction && !FuncStack().empty() &&
          FuncStack().back() == static_cast<int>(Stack().size()) - 1) {
        const TExItem& call = Stack().back();
        // The count is checked for functions already known at this point. A ParamCount of -1
        // accepts any number; with a minimum of 1 and a maximum of 2, f() and f(1, 2, 3) are both
        // refused.
        if (call.FuncType == ftFunction && call.Func && call.Func->ParamCount != -1 &&
            (call.ParamCount < call.Func->MinParamCount ||
             call.ParamCount > call.Func->ParamCount)) {
          tk.Error(TScriptTokenizer::Format(u"Parameter count mismatch for function %s",
                                            call.Func->Name) +
                   u". Expected " + IntToText(call.Func->ParamCount) + u" found " +
                   IntToText(call.ParamCount) + u"\r\n" + call.Func->Declaration);
        }
        MoveToOutput();
      }
      break;
    }
    case ttFunc: {
    call:
      TExItem item;
      item.ItemType = xtFunction;
      item.FuncType = ftFunction;
      // The function may be declared further down in the script, so a null result is accepted here
      // and Compile looks the name up again.
      item.Func = parser.FindProcedure(T.Name);
      item.MethodName = T.OriginalName;
      item.StartPos = T.StartPos;
      openCall(std::move(item));
      break;
    }
    case ttRef: {
      // The operator follows its operand, so it goes directly to the output and applies to the
      // item just written.
      if (fItems.empty())
        tk.Error(u"Item index out of range");
      if (fItems.back().ItemType != xtVar && fItems.back().ItemType != xtFunction)
        tk.Error(u"Variable expected");
      TExItem item;
      item.ItemType = xtOperation;
      item.Operation = eoRef;
      fItems.push_back(std::move(item));
      break;
    }
    case ttAddress:
      PushOperator(eoAddress);
      everPushed = true;
      break;
    case ttBoolValue:
      literal(xtBoolean, Variant(T.Name == u"true"));
      break;
    case ttVarType:
      // A type name before a bracket is a conversion and is parsed as a function call. On its own
      // it stands for the integer code of the type.
      if (tk.Peek() == u'(') {
        next = ttFunc;
        goto call;
      }
      literal(xtInteger, Variant::OfInt(varInteger, DataTypeFromName(T.Name)));
      break;
    case ttMethod: {
      // T refers to the tokenizer's live token, so the dot's position is saved before the member
      // name is read over it.
      const int dotPos = T.StartPos;
      if (!tk.NextNonSpace() || !(tk.Token.TokenType == ttVar || tk.Token.TokenType == ttFunc))
        tk.Error(u"Method name expected");
      TExItem item;
      item.ItemType = xtFunction;
      item.FuncType = ftMethod;
      item.MethodName = tk.Token.OriginalName;
      item.StartPos = dotPos;
      // For a member called on a class, the class moves into the call item and its own item is
      // blanked, not removed. Execute then pushes nothing for it, and ComputeDepth counts no
      // object for the call.
      if (!fItems.empty() && fItems.back().ItemType == xtClass) {
        item.ScriptClass = fItems.back().ScriptClass;
        fItems.back().ItemType = xtNone;
      }
      // A name that the tokenizer marks as a function has its bracket still to come. Setting prev
      // to ttBracket keeps the next round from closing it as a call without arguments.
      next = tk.Token.TokenType == ttFunc ? ttBracket : ttMethod;
      openCall(std::move(item));
      break;
    }
    case ttGenericLeft:
    case ttGenericRight:
      tk.NextToken();
      continue;
    default:
      goto done;
    }
    prev = next;
    if (advance)
      tk.NextNonSpace();
  }
done:
  // The operators still waiting are moved out from the top down, so tighter ones come first. A
  // bracket found among them was not closed.
  while (!Stack().empty()) {
    if (Stack().back().ItemType == xtBracket)
      tk.Error(u") expected");
    MoveToOutput();
  }
  ScriptEnd = tk.Token.StartPos - 1;
  // The operator stacks serve the parse alone, and the items' spare room no one: an expression
  // lives as long as its script, and a script's thousands of them kept both.
  std::vector<TExItem> items;
  items.reserve(fItems.size());
  std::move(fItems.begin(), fItems.end(), std::back_inserter(items));
  fItems.clear();
  // The emptied list with its spare room goes back to the scratch entry, while the expression
  // keeps a copy sized to its items.
  fItems.swap(scratch.Items);
  fItems = std::move(items);
  fScratch = nullptr;
}

// Replays the pushes and pops of Execute without values to find the most slots in use at once. For
// a b c * + the count runs 1, 2, 3, 2, 1, so the result is 3 plus one spare slot. A change to how
// Execute uses slots must be repeated here, because Calc reserves exactly this many.
int TScriptExpression::ComputeDepth() const {
  int depth = 0, top = 0;
  for (const auto& item : fItems) {
    switch (item.ItemType) {
    case xtOperation:
      if (!(IsPrefix(item.Operation) || item.Operation == eoRef))
        --top;
      break;
    case xtFunction: {
      int consumed = item.ParamCount;
      if (item.FuncType != ftFunction && !item.ScriptClass)
        ++consumed; // the object whose member is called
      top += 1 - consumed;
      break;
    }
    case xtNone:
      break;
    default:
      ++top;
      break;
    }
    depth = std::max(depth, top);
  }
  return depth + 1;
}

void TScriptExpression::Compile() {
  if (fItems.empty())
    return;
  for (auto& item : fItems) {
    // Functions declared after the expression was parsed are found now. A name that is still
    // unknown stays null and is resolved at run time through CallUnresolved.
    if (item.ItemType == xtFunction && item.FuncType == ftFunction && !item.Func)
      item.Func = fParser->FindProcedure(item.MethodName);
    if (item.ItemType == xtStatement)
      item.Statement->Compile();
  }
  fDepth = ComputeDepth();
  // The tree is built when the expression is first evaluated: most of a program's expressions
  // (its routines that never run) never are.
  fTree.reset();
  // An assignment's left side is run by Execute and needs no tree, so it is marked as built.
  // fIsAssign therefore has to be set before compiling.
  fTreeBuilt = fIsAssign;
  // Shapes with a direct path that skips the run stack.
  auto operand = [](const TExItem& i) {
    return i.ItemType == xtVar || (i.ItemType >= xtString && i.ItemType <= xtBoolean);
  };
  fForm = TForm::General;
  if (fItems.size() == 1 && fItems[0].ItemType == xtVar) {
    fForm = TForm::Var;
    // The operand pointers reach into the variable or into fItems, and the hook is copied as it is
    // now. Changing the items or the variable's hook later calls for another Compile.
    fOperandA = &fItems[0].Variable->FValue;
    fHookA = fItems[0].Variable->fGetHook;
  } else if (IsConstant()) {
    fForm = TForm::Const;
    fOperandA = &fItems[0].Value;
  } else if (fItems.size() == 3 && operand(fItems[0]) && operand(fItems[1]) &&
             fItems[2].ItemType == xtOperation && !IsPrefix(fItems[2].Operation) &&
             fItems[2].Operation != eoRef) {
    fForm = TForm::Binary;
    const TExItem& a = fItems[0];
    const TExItem& b = fItems[1];
    // A variable operand is read through its current value, a literal through the item's own
    // value.
    fOperandA = a.Variable ? &a.Variable->FValue : &a.Value;
    fOperandB = b.Variable ? &b.Variable->FValue : &b.Value;
    fHookA = a.Variable ? a.Variable->fGetHook : nullptr;
    fHookB = b.Variable ? b.Variable->fGetHook : nullptr;
    fBinaryOp = fItems[2].Operation;
  }
  fHooked = fHookA || fHookB;
  // "v + x" where x is one complete operand: the shape of an append to v.
  fAppendForm = false;
  if (fItems.size() >= 3 && fItems[0].ItemType == xtVar && fItems.back().ItemType == xtOperation &&
      fItems.back().Operation == eoPlus) {
    int top = 0;
    bool whole = true;
    for (size_t i = 1; i + 1 < fItems.size() && whole; ++i) {
      const TExItem& item = fItems[i];
      if (item.ItemType == xtOperation)
        top -= IsPrefix(item.Operation) || item.Operation == eoRef ? 0 : 1;
      else if (item.ItemType == xtFunction)
        top += 1 - item.ParamCount - (item.FuncType != ftFunction && !item.ScriptClass ? 1 : 0);
      else if (item.ItemType != xtNone)
        ++top;
      // The count must not fall below 1, or an operator has consumed v itself. In s + a + b, or s
      // a + b +, the first plus brings it to 0 and rules the append out; in s + (a + b), or s a b
      // + +, it runs 1, 2, 1 and the form holds.
      whole = top >= 1;
    }
    fAppendForm = whole && top == 1;
  }
  fCompiled = true;
}

} // namespace qev::client
