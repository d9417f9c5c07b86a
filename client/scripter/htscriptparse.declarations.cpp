// How an engine reads a script text: heading, uses clause and units, constant and variable
// sections, routine declarations, the main statement sequence and the statement dispatcher.
#include "client/scripter/htscriptparse.h"

#include "client/scripter/htscriptparse.expressions.h"
#include "client/scripter/htscriptparse.statements.h"

#include <algorithm>
#include <cmath>

namespace qev::client {

namespace {

// A name can arrive as either kind, so each place that declares one has to accept both.
constexpr TTokenSet NameTokens = TokenBit(ttVar) | TokenBit(ttFunc);

bool IsReserved(const TScriptToken& t, TReservedType rt) {
  return t.TokenType == ttReserved && t.ReservedType == rt;
}

} // namespace

// Moves on to the next token and tests its kind against the bit set. The end of the text is an
// error only with mustExist; otherwise it gives false, which lets a caller treat it as a plain
// stop.
bool THtScriptParser::ExpectToken(TTokenSet kinds, const std::u16string& message, bool mustExist) {
  if (!Tokenizer->NextNonSpace()) {
    if (mustExist)
      Tokenizer->Error(message);
    return false;
  }
  if (!(kinds & TokenBit(Tokenizer->Token.TokenType)))
    Tokenizer->Error(message);
  return true;
}

// Unlike ExpectToken, this tests the token that is already current and steps only past spaces and
// comments, so a token of the right kind is left for the caller to read.
void THtScriptParser::CheckToken(TTokenSet kinds, const std::u16string& message) {
  auto& t = *Tokenizer;
  while (!t.Empty && (t.Token.TokenType == ttSpace || t.Token.TokenType == ttComment))
    t.NextToken();
  if (t.Empty || !(kinds & TokenBit(t.Token.TokenType)))
    t.Error(message);
}

// Used units are read through ParseProgram and not through here, so the debugger hears OnParsed
// once, after the main text and the units it loads have been read.
void THtScriptParser::Parse() {
  ParseProgram();
  if (auto* d = Debugger())
    d->OnParsed(*this);
}

// Reads one text, either the engine's own or, called from LoadScriptUnit, that of a used unit.
// Both add their declarations to the same engine; only the engine's own text sets the program name
// and builds Tree.
void THtScriptParser::ParseProgram() {
  // Bound to the tokenizer object and not to the pointer that owns it: LoadScriptUnit swaps that
  // pointer while a used unit is read, and this reference must go on naming the present text.
  auto& tk = *Tokenizer;
  const bool ownText = !tk.IsTemp;
  if (!tk.NextNonSpace())
    return;
  if (IsReserved(tk.Token, rtProgram) || IsReserved(tk.Token, rtUnit)) {
    bool isProgram = tk.Token.ReservedType == rtProgram;
    tk.NextNonSpace();
    if (ownText && isProgram)
      SetProgramName(tk.Token.OriginalName);
    tk.NextNonSpace(); // the ";" after the name
    tk.NextNonSpace();
    if (IsReserved(tk.Token, rtInterface)) {
      tk.ParseBlock = tpbInterface;
      tk.NextNonSpace();
    }
    // Each unit is read in full as soon as its name is met, so its declarations are known before
    // the sections below are parsed. Tokens that are not names, such as the commas, are passed
    // over up to the delimiter.
    if (IsReserved(tk.Token, rtUses)) {
      while (tk.NextNonSpace() && tk.Token.TokenType != ttDelimiter)
        if (tk.Token.TokenType == ttVar || tk.Token.TokenType == ttFunc)
          LoadScriptUnit(tk.Token.OriginalName);
      tk.NextNonSpace();
    }
  }
  // The loop takes no token for the sections itself: each section parser must stop with the first
  // token it does not use as the current one. A word that opens no section, such as "begin", ends
  // the loop and is left for the statement sequence.
  while (!tk.Empty && tk.Token.TokenType == ttReserved) {
    TReservedType rt = tk.Token.ReservedType;
    if (rt == rtConst) {
      ParseConstSection();
    } else if (rt == rtVar) {
      ParseVarSection();
    } else if (rt == rtFunc || rt == rtProc) {
      ParseFunction(true, false);
    } else if (rt == rtImplementation) {
      tk.ParseBlock = tpbImplementation;
      tk.NextNonSpace();
    } else if (rt == rtInitialization) {
      // For a used unit reading ends here, since what follows is parsed only for the engine's own
      // text.
      tk.ParseBlock = tpbInitialization;
      tk.NextNonSpace();
      break;
    } else {
      break;
    }
  }
  // Still being in the interface means that neither "implementation" nor "initialization" was met,
  // so the routines announced there could not have been given bodies.
  if (tk.ParseBlock == tpbInterface)
    tk.TokenError(u"Unexpected token %s");
  if (!ownText)
    return;
  // The new sequence is parsed on its own and replaces Tree only when complete, so a parse that
  // throws leaves the earlier Tree in place.
  auto tree = std::make_unique<TScriptStatementSequence>(stSequence, *this, nullptr);
  tree->Parse();
  fLoopCode.clear(); // built from the statements of the tree this one replaces
  Tree = std::move(tree);
  if (!tk.Empty && tk.NextNonSpace() && tk.ScriptUnit)
    tk.ScriptUnit->AddWarning(u"Text after final end - ignored", tk.Line, tk.Token.StartPos,
                              tk.Token.EndPos, swtWarning);
}

// Brings a unit's declarations into this engine, at most once. The text comes from the unit if it
// holds one, else from this engine's OnGetUnit, else from that of ScriptGlobal. When unit A uses B
// and B uses A, the second request for A finds its key in fUnitsUnderParse and returns at once, so
// B is parsed while A has got no further than its uses clause.
void THtScriptParser::LoadScriptUnit(const std::u16string& unitName) {
  if (SameText(unitName, MainUnit->ScriptUnitName()))
    return;
  std::u16string key = LowerName(unitName);
  // A unit that is being parsed counts as loaded, which ends a cycle of uses clauses.
  if (std::find(fUnitsUnderParse.begin(), fUnitsUnderParse.end(), key) != fUnitsUnderParse.end())
    return;
  THtScriptUnit* unit = UnitbyName(key);
  if (unit && unit->Processed)
    return;
  // Each level of units recurses through ParseProgram, so this limit also bounds the stack that a
  // long chain of units can take.
  if (fUnitsUnderParse.size() >= MaxUnitNesting)
    Tokenizer->Error(u"Units nested too deeply");
  std::u16string text;
  // A unit can exist without text: DebugUnit makes one to hold breakpoints before anything is
  // loaded. Such a unit is filled in below and not replaced, because pointers to it, such as
  // RunToUnit, may be held already.
  if (unit && !unit->UnitText().empty()) {
    text = unit->UnitText();
  } else {
    bool found = OnGetUnit && OnGetUnit(*this, unitName, text);
    if (!found && ScriptGlobal && ScriptGlobal != this && ScriptGlobal->OnGetUnit)
      found = ScriptGlobal->OnGetUnit(*this, unitName, text);
    if (!found)
      Tokenizer->Error(TScriptTokenizer::Format(u"Unit %s not found", unitName));
    if (!unit) {
      auto created = std::make_unique<THtScriptUnit>(unitName, text);
      unit = created.get();
      fUnits[key] = std::move(created);
    }
    unit->SetUnitText(text);
  }
  // A tokenizer of its own keeps the outer text's position untouched. It shares OnError, so errors
  // in the unit reach the same handler, and IsTemp tells ParseProgram that this is not the
  // engine's own text.
  auto tokenizer = std::make_unique<TScriptTokenizer>(text, this);
  tokenizer->IsTemp = true;
  tokenizer->OnError = Tokenizer->OnError;
  tokenizer->ScriptUnit = unit;
  // From here until the restore below, the local pointer owns the outer tokenizer and the engine
  // works with the unit's.
  std::swap(tokenizer, Tokenizer);
  fUnitsUnderParse.push_back(key);
  // Done in a destructor so that a parse that throws also gives back the outer tokenizer and its
  // nesting entry. The object must be declared after the local pointer it refers to: it is then
  // destroyed first, while the saved tokenizer still exists.
  struct Restore {
    THtScriptParser& P;
    std::unique_ptr<TScriptTokenizer>& Saved;
    THtScriptUnit* Unit;
    ~Restore() {
      std::swap(Saved, P.Tokenizer);
      Unit->Processed = true;
      P.fUnitsUnderParse.pop_back();
    }
  } restore{*this, tokenizer, unit};
  ParseProgram();
}

// Turns the token passed in into a value without moving the tokenizer; the callers step on
// themselves. A name stands for nil, null or a constant registered earlier, whose value is copied,
// so a constant has to be declared before it is used here.
bool THtScriptParser::ParseConstValue(const TScriptToken& token, Variant& value) {
  switch (token.TokenType) {
  case ttVar:
  case ttFunc: {
    if (token.Name == u"nil") {
      value = Variant::OfHandle(0);
      return true;
    }
    if (token.Name == u"null") {
      value = Variant::Null();
      return true;
    }
    const Variant* c = FindConst(token.Name);
    if (!c)
      Tokenizer->Error(u"const name expected");
    value = *c;
    return true;
  }
  case ttStr:
    value = Variant::OfString(varUString, token.Name);
    return true;
  // The value picks the narrowest of three types: 5 becomes varInteger, 3000000000 varLongWord and
  // 5000000000 varInt64. The lowest varInteger is -2147483647, so -2147483648 fails both range
  // tests and becomes varInt64.
  case ttInt: {
    int64_t v = token.AsInt64;
    if (v >= -2147483647 && v <= 2147483647)
      value = Variant::OfInt(varInteger, v);
    else if (v >= 0 && v <= 4294967295LL)
      value = Variant::OfInt(varLongWord, v);
    else
      value = Variant::OfInt(varInt64, v);
    return true;
  }
  // A number written with a fraction or exponent still becomes an integer when it is whole within
  // a relative tolerance: 5.0 gives varInteger 5, while 2.5 stays a double. There is no
  // varLongWord step here, so 3e9 gives varInt64. The upper bound lies below 2^63, which keeps the
  // cast to int64_t in range; larger numbers stay doubles.
  case ttNum: {
    double d = token.AsNumber;
    if (std::fabs(d - std::trunc(d)) < 1e-12 * std::max(1.0, std::fabs(d))) {
      if (std::fabs(d) < 2147483647.0)
        value = Variant::OfInt(varInteger, static_cast<int64_t>(d));
      else if (std::fabs(d) < 9223372032559808512.0)
        value = Variant::OfInt(varInt64, static_cast<int64_t>(d));
      else
        value = Variant(d);
    } else {
      value = Variant(d);
    }
    return true;
  }
  case ttBoolValue:
    value = Variant(token.Name == u"true");
    return true;
  default:
    Tokenizer->Error(u"Not a value token");
  }
}

// Reads the type that follows the current token, usually a ":", and stops on the last token of the
// type. The class is set only when the name maps to varObject and is null in all other cases,
// array elements included.
void THtScriptParser::ReadTypeName(TVarType& type, TScriptClass*& cls,
                                   const std::u16string& message) {
  auto& tk = *Tokenizer;
  if (!tk.NextNonSpace() || !(tk.Token.TokenType == ttVar || tk.Token.TokenType == ttFunc ||
                              tk.Token.TokenType == ttVarType))
    tk.Error(message);
  type = DataTypeFromName(tk.Token.Name);
  cls = nullptr;
  if (type == varArray) {
    if (!tk.NextNonSpace() || !IsReserved(tk.Token, rtOf))
      tk.Error(u"of expected");
    if (!tk.NextNonSpace())
      tk.Error(message);
    // The array flag is added to the element's type once only, so an element that is itself an
    // array is held as a variant.
    TVarType element = DataTypeFromName(tk.Token.Name);
    type = static_cast<TVarType>(varArray + (element == varArray ? varVariant : element));
    return;
  }
  if (type == varObject)
    cls = FindClass(tk.Token.OriginalName);
}

// Handles two forms. "Name = value" registers a constant, while "Name: type = value" makes an
// ordinary variable in Vars that starts with the value. At least one name must follow the keyword;
// after that, the first token that is not a name ends the section and stays current for the
// caller.
void THtScriptParser::ParseConstSection() {
  auto& tk = *Tokenizer;
  bool first = true;
  for (;;) {
    if (!tk.NextNonSpace() || !(NameTokens & TokenBit(tk.Token.TokenType))) {
      if (first)
        tk.Error(u"const name expected");
      return;
    }
    first = false;
    std::u16string name = tk.Token.Name;
    // "=" comes as a ttBool token, a kind that does not identify it alone, so its text is compared
    // as well.
    if (!ExpectToken(TokenBit(ttBool) | TokenBit(ttTypePref), u"= or : expected", true) ||
        (tk.Token.TokenType == ttBool && tk.Token.Name != u"="))
      tk.Error(u"= or : expected");
    if (tk.Token.TokenType == ttBool) {
      tk.NextNonSpace();
      Variant value;
      ParseConstValue(tk.Token, value);
      RegisterConst(name, value);
    } else {
      if (Vars.GetVariable(name, false))
        tk.Error(TScriptTokenizer::Format(u"Variable %s already declared", name));
      TVarType type;
      TScriptClass* cls;
      ReadTypeName(type, cls, u"Type name expected");
      TExVariable* v = Vars.AddVariable(name);
      v->DataType = type;
      v->DeclaredClass = cls;
      if (!ExpectToken(TokenBit(ttBool), u"= expected", true) || tk.Token.Name != u"=")
        tk.Error(u"= expected");
      tk.NextNonSpace();
      ParseConstValue(tk.Token, v->FValue);
    }
    if (!ExpectToken(TokenBit(ttDelimiter), u"; expected", true))
      return;
  }
}

// Names collect in a group until a ":" gives them all their type. For "a, b: Integer = 5;" both
// variables are added first, then both become integers, then both receive 5, and the group is
// emptied for the next declaration. The first token that fits none of this ends the section and
// stays current.
void THtScriptParser::ParseVarSection() {
  auto& tk = *Tokenizer;
  // Holds pointers across further AddVariable calls, so Vars must not move its variables as it
  // grows.
  std::vector<TExVariable*> group;
  while (tk.NextNonSpace()) {
    const auto type = tk.Token.TokenType;
    if (type == ttVar || type == ttFunc) {
      if (Vars.GetVariable(tk.Token.Name, false))
        tk.Error(TScriptTokenizer::Format(u"Variable %s already declared", tk.Token.Name));
      group.push_back(Vars.AddVariable(tk.Token.Name));
    } else if (type == ttParamdiv) {
      if (group.empty())
        tk.Error(u"Variable expected");
    } else if (type == ttTypePref) {
      if (group.empty())
        tk.Error(u"Variable name expected");
      TVarType code;
      TScriptClass* cls;
      ReadTypeName(code, cls, u"Type name expected");
      for (auto* v : group) {
        v->DataType = code;
        v->DeclaredClass = cls;
        // String variables of all three types start as an empty varUString and not as an empty
        // variant. An initial value is read later and so replaces it.
        if (code == varOleStr || code == varString || code == varUString)
          v->FValue = Variant::OfString(varUString, u"");
      }
      tk.NextNonSpace();
      if (tk.Token.TokenType == ttBool && tk.Token.Name == u"=") {
        tk.NextNonSpace();
        Variant value;
        ParseConstValue(tk.Token, value);
        for (auto* v : group)
          v->FValue = value;
        tk.NextNonSpace();
      }
      group.clear();
      if (tk.Empty || tk.Token.TokenType != ttDelimiter)
        tk.Error(u"; expected");
    } else {
      return;
    }
  }
}

// Parses one routine from its keyword on. A new routine is owned by Procedures when registered and
// by AnonymousFunctions when anonymous; one passed in, or found from the interface, keeps its
// owner and is completed in place. The pointer returned owns nothing.
TScriptFunc* THtScriptParser::ParseFunction(bool registerIt, bool anonymous,
                                            TScriptFunc* existing) {
  auto& tk = *Tokenizer;
  const int keywordPos = tk.Token.StartPos;
  const auto block = tk.ParseBlock;
  std::unique_ptr<TScriptFunc> owned;
  TScriptFunc* func = existing;
  std::u16string description;
  // The comment right before the keyword becomes the routine's description. It has to be taken
  // before the tokenizer moves, since LastToken then changes.
  if (!anonymous && tk.LastToken.TokenType == ttComment)
    description = tk.TextOf(tk.LastToken);
  tk.NextNonSpace();
  if (!anonymous) {
    const auto t = tk.Token.TokenType;
    if (tk.Empty || !(t == ttVar || t == ttFunc || t == ttVarType || t == ttReserved))
      tk.Error(u"Function name expected");
    std::u16string name = tk.Token.OriginalName;
    std::u16string key = LowerName(name);
    // In the implementation part a name that is already known is expected, as the interface may
    // have announced it, so the duplicate check is left out there and the lookup below picks up
    // that routine.
    if (registerIt && block != tpbImplementation &&
        (FindFunction(key) ||
         (ScriptGlobal && ScriptGlobal != this &&
          ScriptGlobal->Holding(TGlobalName::Routine, key,
                                [&](const THtScriptParser& g) { return g.FindFunction(key); }))))
      tk.Error(TScriptTokenizer::Format(u"Duplicate function declaration: %s ", name));
    if (!func && block == tpbImplementation)
      func = FindFunction(key);
    if (!func) {
      owned = std::make_unique<TScriptFunc>(false);
      func = owned.get();
      func->SetName(name);
      func->Owner = this;
      func->ScriptUnit = tk.ScriptUnit;
      func->DeclarationLine = tk.Line;
      func->Description = description;
    }
    tk.NextNonSpace();
    const auto n = tk.Token.TokenType;
    if (tk.Empty || !(n == ttBracket || n == ttTypePref || n == ttDelimiter))
      tk.TokenError(u"; expected but %s found");
  } else {
    owned = std::make_unique<TScriptFunc>(false);
    func = owned.get();
    func->Owner = this;
    func->ScriptUnit = tk.ScriptUnit;
    func->DeclarationLine = tk.Line;
  }
  func->ImplementationLine = tk.Line;
  if (block == tpbInterface)
    func->IsPublic = true;
  TScriptFunc* raw = func;
  // Registered before the body is parsed, so that the body can find its own routine by name and
  // call it. The map takes over ownership here, hence the plain pointer kept above.
  if (registerIt && owned)
    Procedures[raw->FunName] = std::move(owned);

  // Parameters.
  if (tk.Token.TokenType == ttBracket) {
    if (!tk.NextNonSpace() ||
        !(tk.Token.TokenType == ttVar || tk.Token.TokenType == ttFunc ||
          tk.Token.TokenType == ttReserved || tk.Token.TokenType == ttCloseBr))
      tk.Error(u") expected");
    // The interface has already given the parameters, so a list repeated in the implementation is
    // skipped up to its ")" and not compared.
    if (!func->Params.empty()) {
      while (!tk.Empty && tk.Token.TokenType != ttCloseBr)
        tk.NextNonSpace();
    } else {
      // Index of the first parameter in the group now being read; names joined by commas share the
      // type that follows the last of them. In "(a, b: Integer; c: Integer = 5)" the group starts
      // at 0 for a and b, then moves to 2 for c.
      size_t groupStart = 0;
      while (!tk.Empty && tk.Token.TokenType != ttCloseBr) {
        const auto t = tk.Token.TokenType;
        if (t == ttDelimiter) {
          tk.NextNonSpace();
          continue;
        }
        bool isVar = false;
        if (t == ttReserved) {
          isVar = tk.Token.ReservedType == rtVar;
          tk.NextNonSpace();
        }
        if (!(tk.Token.TokenType == ttVar || tk.Token.TokenType == ttFunc))
          tk.Error(u"Parameter name expected");
        if (func->Params.size() >= static_cast<size_t>(MaxParams))
          tk.Error(u"Too many parameters");
        TFuncParam param;
        param.Name = tk.Token.OriginalName;
        param.VarFlag = isVar;
        func->Params.push_back(std::move(param));
        tk.NextNonSpace();
        if (tk.Empty || !(tk.Token.TokenType == ttParamdiv || tk.Token.TokenType == ttDelimiter ||
                          tk.Token.TokenType == ttTypePref || tk.Token.TokenType == ttCloseBr))
          tk.Error(u"',' expected");
        if (tk.Token.TokenType == ttParamdiv) {
          tk.NextNonSpace();
          continue;
        }
        bool hasDefault = false;
        if (tk.Token.TokenType == ttTypePref) {
          TVarType code;
          TScriptClass* cls;
          ReadTypeName(code, cls, u"Type name expected");
          for (size_t i = groupStart; i < func->Params.size(); ++i) {
            if (func->Params[i].ParamType == varEmpty) {
              func->Params[i].ParamType = code;
              func->Params[i].ParamClass = cls;
            }
          }
          tk.NextNonSpace();
          const bool isEq = tk.Token.TokenType == ttBool && tk.Token.Name == u"=";
          if (tk.Empty ||
              !(tk.Token.TokenType == ttDelimiter || isEq || tk.Token.TokenType == ttCloseBr))
            tk.Error(u") expected");
          if (isEq) {
            const auto vt = tk.NextNonSpace() ? tk.Token.TokenType : ttSpace;
            if (!(vt == ttVar || vt == ttStr || vt == ttNum || vt == ttInt || vt == ttBoolValue))
              tk.Error(u"Default value expected");
            ParseConstValue(tk.Token, func->Params.back().DefaultValue);
            hasDefault = true;
            tk.NextNonSpace();
            if (tk.Empty || !(tk.Token.TokenType == ttDelimiter || tk.Token.TokenType == ttCloseBr))
              tk.Error(u"; or ) expected");
          }
        }
        // Ends up as the position of the last parameter without a default, which is the fewest
        // arguments that cover all the required ones. For "(a, b: Integer; c: Integer = 5)" it is
        // set to 2 after b and left alone after c, while ParamCount becomes 3.
        if (!hasDefault)
          func->MinParamCount = static_cast<int>(func->Params.size());
        groupStart = func->Params.size();
      }
      func->ParamCount = static_cast<int>(func->Params.size());
    }
    // An anonymous routine may go straight from ")" to its body; a named one needs ";" or a result
    // type first.
    if (anonymous) {
      tk.NextNonSpace();
    } else if (tk.NextNonSpace()) {
      if (!(tk.Token.TokenType == ttDelimiter || tk.Token.TokenType == ttTypePref))
        tk.Error(u"; or : expected");
    }
  }
  // Result type.
  if (!tk.Empty && tk.Token.TokenType == ttTypePref) {
    TVarType code;
    TScriptClass* cls;
    ReadTypeName(code, cls, u"Function result type expected");
    func->ResultType = code;
    func->ResultClass = cls;
    tk.NextNonSpace();
    if (!anonymous && (tk.Empty || tk.Token.TokenType != ttDelimiter))
      tk.TokenError(u"; expected but %s found");
  }
  if (!tk.Empty && tk.Token.TokenType == ttDelimiter)
    tk.NextNonSpace();
  // In the interface only the heading is read. The current token is already the one after it,
  // which is where the loop in ParseProgram goes on. An external routine has no body to wait for,
  // so it is finished here even in the interface.
  if (block == tpbInterface && !IsReserved(tk.Token, rtExternal))
    return raw;
  if (tk.Empty || tk.Token.TokenType != ttReserved)
    tk.Error(u"begin or external expected");
  if (IsReserved(tk.Token, rtExternal)) {
    func->IsExternal = true;
    if (!tk.NextNonSpace() || tk.Token.TokenType != ttStr)
      tk.Error(u"DLL name expected");
    func->DllName = tk.Token.Name;
    if (!tk.NextNonSpace() ||
        !(tk.Token.TokenType == ttDelimiter || NameTokens & TokenBit(tk.Token.TokenType)))
      tk.Error(u"; expected");
    if (tk.Token.TokenType != ttDelimiter) {
      if (tk.Token.Name != u"name")
        tk.Error(u"'name' expected");
      if (!tk.NextNonSpace() || tk.Token.TokenType != ttStr)
        tk.Error(u"DLL function name expected");
      // Procedures has already filed a registered routine under its script name, so this changes
      // the name held in the routine but not the key it was stored under.
      func->SetName(tk.Token.Name);
      if (!tk.NextNonSpace() || tk.Token.TokenType != ttDelimiter)
        tk.Error(u"; expected");
    }
    tk.NextNonSpace();
    // The unique pointer is empty once moved, so the plain pointer is what can still be returned.
    return anonymous ? (AnonymousFunctions.push_back(std::move(owned)), raw) : raw;
  }
  // The body.
  func->Declaration +=
      tk.Text().substr(keywordPos - 1, std::max(0, tk.Token.StartPos - keywordPos));
  // Locals are created in a fixed order: parameters, then "result", then the var section.
  // TPausedView matches LocalVars to the frame's slots by index, so this order must agree with
  // compiled frames. An interface heading returns before this point, so the variables are not
  // added twice.
  for (const auto& p : func->Params) {
    TExVariable* v = func->LocalVars.AddLocalVariable(p.Name, p.ParamType);
    v->DeclaredClass = p.ParamClass;
  }
  // A routine without a result type gets no "result" variable.
  if (func->ResultType != varEmpty) {
    TExVariable* v = func->LocalVars.AddLocalVariable(u"result", func->ResultType);
    v->DeclaredClass = func->ResultClass;
  }
  if (IsReserved(tk.Token, rtVar)) {
    std::vector<TExVariable*> group;
    while (tk.NextNonSpace()) {
      const auto t = tk.Token.TokenType;
      if (t == ttVar || t == ttFunc) {
        group.push_back(func->LocalVars.AddLocalVariable(tk.Token.OriginalName, varEmpty));
      } else if (t == ttParamdiv) {
        continue;
      } else if (t == ttTypePref) {
        TVarType code;
        TScriptClass* cls;
        ReadTypeName(code, cls, u"Type name expected");
        for (auto* v : group) {
          v->DataType = code;
          v->DeclaredClass = cls;
        }
        tk.NextNonSpace();
        if (tk.Token.TokenType == ttBool && tk.Token.Name == u"=") {
          tk.NextNonSpace();
          Variant value;
          ParseConstValue(tk.Token, value);
          // Start values are kept apart from the variables, matched by index. With one parameter,
          // a result and "x: Integer = 5", x has index 2, the vector grows to 3 and entry 2 holds
          // the 5. Later variables without a start value do not extend it, so it can be shorter
          // than LocalVars.
          func->LocalVarsValues.resize(func->LocalVars.Count());
          for (auto* v : group)
            for (int i = 0; i < func->LocalVars.Count(); ++i)
              if (&func->LocalVars[i] == v)
                func->LocalVarsValues[i] = value;
          tk.NextNonSpace();
        }
        group.clear();
        if (tk.Empty || tk.Token.TokenType != ttDelimiter)
          tk.Error(u"; expected");
      } else {
        break;
      }
    }
  }
  if (tk.Empty || tk.Token.TokenType != ttReserved)
    tk.Error(u"begin or external expected");
  tk.NextNonSpace();
  TScriptFunc* outer = LocalFunc;
  // Makes this the routine whose locals the body's names can refer to. A body may hold an
  // anonymous routine that comes through here again, so the outer one is saved and put back, also
  // when the parse throws.
  LocalFunc = func;
  struct RestoreLocal {
    THtScriptParser& P;
    TScriptFunc* Outer;
    ~RestoreLocal() { P.LocalFunc = Outer; }
  } restoreLocal{*this, outer};
  auto body = std::make_unique<TScriptStatementSequence>(stSequence, *this, nullptr);
  body->Parse();
  func->Body = std::move(body);
  // The sequence stops at the first token it cannot use, so anything but "end" here means the body
  // broke off early.
  if (tk.Empty || !IsReserved(tk.Token, rtEnd))
    tk.TokenError(u"end expected but '%s' found");
  tk.NextNonSpace();
  if (!anonymous) {
    if (!tk.Empty && tk.Token.TokenType != ttDelimiter)
      tk.Error(u"; expected");
    tk.NextNonSpace();
  }
  // Only routines with a script body get this far; external ones and bare interface headings have
  // returned earlier.
  LocalProcedures.push_back(raw);
  if (anonymous)
    AnonymousFunctions.push_back(std::move(owned));
  return raw;
}

namespace {

// Counts the nesting of statements and expressions, so that a hostile text cannot exhaust the
// stack of the program that parses it.
struct NestingGuard {
  THtScriptParser& P;
  explicit NestingGuard(THtScriptParser& p) : P(p) {
    // The count is taken back before the error because a destructor does not run for an object
    // whose constructor throws.
    if (++P.ParseDepth > MaxParseNesting) {
      --P.ParseDepth;
      P.Tokenizer->Error(u"Statements nested too deeply");
    }
  }
  ~NestingGuard() { --P.ParseDepth; }
};

} // namespace

// Reads an expression from the current token on. It shares its depth count with ParseStatement, so
// expressions inside statements, and statements inside an anonymous routine's body, add up to one
// limit.
std::unique_ptr<TScriptExpression> THtScriptParser::ParseExpression() {
  NestingGuard guard(*this);
  auto e = std::make_unique<TScriptExpression>();
  e->ParseFromTokenizer(*this);
  return e;
}

// Reads the statement that starts at the current token. A null result is not an error in itself:
// it also stands for an empty statement, an "end" or a const section, none of which leaves
// anything to run.
std::unique_ptr<TScriptStatement> THtScriptParser::ParseStatement(TScriptStatement* parent) {
  NestingGuard guard(*this);
  auto& tk = *Tokenizer;
  // A reference, so it shows the new token after each move; a message that names the offending
  // token must be built before stepping on.
  const auto& t = tk.Token;
  std::unique_ptr<TScriptStatement> s;
  if (t.TokenType == ttReserved) {
    switch (t.ReservedType) {
    // A block checks for its own "end" and steps past it, so that the enclosing sequence does not
    // take it for its own.
    case rtBegin: {
      tk.NextNonSpace();
      auto seq = std::make_unique<TScriptStatementSequence>(stSequence, *this, parent);
      seq->Parse();
      if (tk.Empty || !IsReserved(tk.Token, rtEnd))
        tk.TokenError(u"end expected but '%s' found");
      tk.NextNonSpace();
      return seq;
    }
    case rtBreak:
    case rtContinue:
    case rtExit:
      s = std::make_unique<TFlowControlStatement>(stSequence, *this, parent);
      break;
    case rtCase:
      s = std::make_unique<TCaseStatement>(stCase, *this, parent);
      break;
    // The constants are registered with the engine while parsing, even inside a routine's body, so
    // no statement is left to execute.
    case rtConst:
      ParseConstSection();
      return nullptr;
    // Left as the current token, since the sequence or block around it has to see the "end" to
    // close.
    case rtEnd:
      return nullptr;
    case rtFor:
    case rtParallel:
      s = std::make_unique<TForStatement>(stFor, *this, parent);
      break;
    case rtFunc:
    case rtProc:
      s = std::make_unique<TAssignStatement>(stAssign, *this, parent);
      break;
    case rtIf:
      s = std::make_unique<TIfStatement>(stIf, *this, parent);
      break;
    case rtTry:
      s = std::make_unique<TTryExceptStatement>(stTry, *this, parent);
      break;
    case rtRaise:
      s = std::make_unique<TRaiseStatement>(stRaise, *this, parent);
      break;
    case rtWhile:
      s = std::make_unique<TWhileStatement>(stWhile, *this, parent);
      break;
    case rtRepeat:
      s = std::make_unique<TRepeatStatement>(stRepeat, *this, parent);
      break;
    // The token is passed over after the report, so that if parsing goes on the caller does not
    // meet the same one again.
    default:
      tk.ErrorFmt(TScriptTokenizer::Format(u"Unexpected token %s", t.Name), -1);
      tk.NextNonSpace();
      return nullptr;
    }
  } else if (t.TokenType == ttDelimiter) {
    // An empty statement; the delimiter stays current for the sequence to take.
    return nullptr;
  } else if (t.TokenType == ttVar || t.TokenType == ttFunc) {
    s = std::make_unique<TAssignStatement>(stAssign, *this, parent);
  } else {
    tk.ErrorFmt(TScriptTokenizer::Format(u"Unexpected token %s", t.OriginalName), -1);
    tk.NextNonSpace();
    return nullptr;
  }
  // The cases that come here have only chosen the class. The first token is still current, and the
  // statement's own Parse reads from it.
  s->Parse();
  return s;
}

} // namespace qev::client
