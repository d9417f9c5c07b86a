// Tokenizer, program structure and statements of the algorithm language compiler.
#include "extension/script/compiler.h"

#include "extension/script/engine.h"

#include <cctype>
#include <fstream>
#include <sstream>

namespace qev::ext::script {

namespace {

// Statement and CondItem add one to the shared fDepth before calling CheckDepth, so 200 nested
// levels pass and the 201st fails. This bounds the recursion of the compiler itself, whose methods
// call each other once or more per level of nesting in the source.
constexpr int MaxDepth = 200;
constexpr int MaxIncludeDepth = 32;

// The first entry that matches is taken, so a longer operator must stand before its own prefix:
// with "<<" ahead of "<<=", the text a<<=2 would be split into "<<" and "=".
const char* const Puncts[] = {"<<=", ">>=", "==", "!=", "<=", ">=", "&&", "||", "++", "--",
                              "+=",  "-=",  "*=", "/=", "%=", "&=", "|=", "^=", "<<", ">>"};

// The cast matters: the character functions of the C library are undefined for negative values,
// which a plain char holds for bytes above 127 where char is signed.
bool IsIdentStart(char c) {
  return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}
bool IsIdentChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

} // namespace

// Splits a whole text into tokens and closes the list with an end token. The tokens are views into
// text and texts, so both must outlive them. On failure it returns false with error set, and line
// and col give the place: col is the start of the failing token, counted from 1.
bool Tokenize(std::string_view text, std::vector<Token>& out, std::string& texts,
              std::string& error, int& line, int& col) {
  out.clear();
  // About one token in three characters in scripts: growing the list token by token moved every
  // token many times over in a large program.
  out.reserve(text.size() / 3 + 16);
  // The derived texts come from disjoint parts of the source, so together they are never longer
  // than it: reserved once, the buffer never moves and the views into it stay valid.
  texts.clear();
  texts.reserve(text.size());
  size_t i = 0;
  line = 1;
  size_t lineStart = 0;
  // Texts may come with CR LF, LF or the lone CR that the generated programs use.
  auto newline = [&](size_t at) {
    ++line;
    lineStart = at + 1;
  };
  while (i < text.size()) {
    char c = text[i];
    // For CR LF the index first steps onto the LF, so the pair counts as one line and lineStart
    // falls after both characters. newline(i++) passes the old index, which makes the next
    // character column 1.
    if (c == '\r') {
      if (i + 1 < text.size() && text[i + 1] == '\n')
        ++i;
      newline(i++);
      continue;
    }
    if (c == '\n') {
      newline(i++);
      continue;
    }
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
      continue;
    }
    if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
      // The scan stops in front of the line end instead of consuming it, so the main loop counts
      // the line in one place.
      while (i < text.size() && text[i] != '\n' && text[i] != '\r')
        ++i;
      continue;
    }
    if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      // The start is kept because the scan moves line forward. An unterminated comment is then
      // reported where it was opened and not at the end of the text.
      int startLine = line, startCol = static_cast<int>(i - lineStart) + 1;
      i += 2;
      while (i < text.size() && !(text[i] == '*' && i + 1 < text.size() && text[i + 1] == '/')) {
        // A CR followed by LF is passed over here and counted when the LF is reached, so each of
        // the three line endings adds one line inside a comment too.
        if (text[i] == '\r' && !(i + 1 < text.size() && text[i + 1] == '\n'))
          newline(i);
        else if (text[i] == '\n')
          newline(i);
        ++i;
      }
      if (i >= text.size()) {
        error = "Unterminated comment";
        line = startLine;
        col = startCol;
        return false;
      }
      i += 2;
      continue;
    }
    Token t;
    t.line = line;
    t.col = static_cast<int>(i - lineStart) + 1;
    col = t.col;
    if (IsIdentStart(c)) {
      size_t start = i;
      while (i < text.size() && IsIdentChar(text[i]))
        ++i;
      t.kind = Tok::Ident;
      t.text = text.substr(start, i - start);
      const size_t at = texts.size();
      // Maps the ASCII letters one byte to one byte, whatever the locale. The result has the
      // length of the name, which the reservation above depends on; other bytes are copied as they
      // are.
      for (const char ch : t.text)
        texts.push_back(ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch);
      t.upper = std::string_view(texts).substr(at, t.text.size());
    } else if (std::isdigit(static_cast<unsigned char>(c)) ||
               (c == '.' && i + 1 < text.size() &&
                std::isdigit(static_cast<unsigned char>(text[i + 1])))) {
      size_t start = i;
      bool isFloat = false;
      // Setting bit 32 turns an upper case ASCII letter into its lower case form, so 0x and 0X are
      // both accepted; the exponent test below does the same for e and E.
      if (c == '0' && i + 1 < text.size() && (text[i + 1] | 32) == 'x') {
        i += 2;
        while (i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i])))
          ++i;
      } else {
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
          ++i;
        // A point belongs to the number only when a digit follows it: 1.5 is one token, while the
        // point in 1.x is left to be read as punctuation. A number such as .5 arrives here with no
        // digits before the point.
        if (i < text.size() && text[i] == '.' && i + 1 < text.size() &&
            std::isdigit(static_cast<unsigned char>(text[i + 1]))) {
          isFloat = true;
          ++i;
          while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
            ++i;
        }
        // An e without digits after it is given back by restoring i. The check after the number
        // then sees the e as an identifier character, so 2e and 2e+ end as malformed numbers,
        // while 2e+3 becomes a Double.
        if (i < text.size() && (text[i] | 32) == 'e') {
          size_t save = i++;
          if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
          if (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
            isFloat = true;
            while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
              ++i;
          } else {
            i = save;
          }
        }
      }
      // A letter, digit or underscore directly after a number is an error, so 12abc is not quietly
      // split into 12 and abc.
      if (i < text.size() && IsIdentChar(text[i])) {
        error = "Malformed number";
        return false;
      }
      Value n;
      if (!ParseNumber(text.substr(start, i - start), n)) {
        error = "Malformed number";
        return false;
      }
      // The spelling alone does not decide the kind: digits without point or exponent still become
      // a Double token when ParseNumber returns a Double for them.
      if (isFloat || n.Kind() == ValueKind::Double) {
        t.kind = Tok::Double;
        t.d = n.ToDouble();
      } else {
        t.kind = Tok::Int;
        t.i = n.RawInt();
      }
      t.text = text.substr(start, i - start);
    } else if (c == '"' || c == '\'') {
      // No backslash escapes: Windows paths are written as they are; a quote is doubled.
      char quote = c;
      ++i;
      t.kind = Tok::String;
      const size_t start = i;
      bool doubled = false;
      for (;;) {
        // A string has to end on the line where it starts, so a forgotten quote is reported there
        // and does not swallow the following lines.
        if (i >= text.size() || text[i] == '\n' || text[i] == '\r') {
          error = "Unterminated string";
          return false;
        }
        if (text[i] == quote) {
          if (i + 1 < text.size() && text[i + 1] == quote) {
            doubled = true;
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        ++i;
      }
      // Here i is already past the closing quote, hence the 1 taken off the length. Without
      // doubled quotes the token simply views the source and nothing is copied.
      const std::string_view written = text.substr(start, i - 1 - start);
      if (!doubled) {
        t.text = written;
      } else {
        const size_t at = texts.size();
        // Inside the written text a quote can occur only as the first of a pair, so one is copied
        // and the next skipped: the five characters a""b" minus the closing quote, that is a""b,
        // become a"b.
        for (size_t k = 0; k < written.size(); ++k) {
          texts.push_back(written[k]);
          if (written[k] == quote)
            ++k;
        }
        t.text = std::string_view(texts).substr(at, texts.size() - at);
      }
    } else if (c == '#') {
      t.kind = Tok::Hash;
      t.text = text.substr(i, 1);
      ++i;
    } else {
      t.kind = Tok::Punct;
      for (const char* p : Puncts) {
        if (p[0] != c)
          continue;
        size_t n = std::char_traits<char>::length(p);
        if (text.substr(i, n) == p) {
          t.text = text.substr(i, n);
          break;
        }
      }
      // An empty text means that no operator from the table matched, so a single character is
      // tried. One outside the list is an error, which also guarantees that the index moves on by
      // at least one.
      if (t.text.empty()) {
        if (std::string_view("+-*/%<>=!&|^~?:;,.()[]{}").find(c) == std::string_view::npos) {
          error = std::string("Unexpected character \"") + c + "\"";
          return false;
        }
        t.text = text.substr(i, 1);
      }
      i += t.text.size();
    }
    out.push_back(std::move(t));
  }
  Token end;
  end.line = line;
  end.col = static_cast<int>(i - lineStart) + 1;
  out.push_back(end);
  return true;
}

Compiler::Compiler(Engine& engine, bool isProgram) : fEngine(engine) {
  fModule.isProgram = isProgram;
  // A unit is compiled without the program that will include it: what it does not define
  // itself is bound when the program is loaded.
  fHasExternalUnits = !isProgram;
  // Function 0 is set aside for the code outside routines, so routines defined in the text are
  // numbered from 1. fMain stays tied to that index.
  fModule.functions.emplace_back();
  fModule.functions[0].name = isProgram ? "$main" : "$unit";
  fMain.index = 0;
  fFn = &fMain;
}

bool Compiler::Compile(std::string_view text, ModuleCode& out, CompileFailure& failure) {
  // All errors surface as exceptions and are turned into a false result here, with failure filled
  // in. The module is moved to out only after everything has compiled, so a failed run leaves out
  // as it was.
  try {
    CompileUnitText(text, "");
    fFn = &fMain;
    Emit(Op::Ret0);
    // Pending routine names are checked only after the whole text is compiled, so a routine may be
    // called above its definition. A name passes if it is now a function, is a host function, or
    // if some unit is still to be bound at load time.
    for (const PendingName& p : fPendingRoutines) {
      auto it = fSymbols.find(p.upper);
      if (it != fSymbols.end() && it->second.kind == SymKind::Function)
        continue;
      if (fEngine.FindHost(p.upper).kind == GlobalKind::HostFunction || fHasExternalUnits)
        continue;
      throw CompileFailure{"Unknown routine \"" + p.upper + "\"", p.line, p.col, p.unit};
    }
    out = std::move(fModule);
    return true;
  } catch (CompileFailure& f) {
    failure = std::move(f);
  } catch (std::exception& e) {
    // An exception leaves CompileUnitText before it restores the outer tokens and unit name, so
    // Peek() and fUnit still describe the unit in which compilation stopped.
    failure = CompileFailure{e.what(), Peek().line, Peek().col, fUnit};
  } catch (...) {
    failure = CompileFailure{"Unknown error while compiling", Peek().line, Peek().col, fUnit};
  }
  return false;
}

// Compiles one text, either the main one or an included unit, and calls itself through
// IncludeUnit. The views in the tokens end with this call, so whatever goes into the symbol tables
// or the module has to be copied into strings of its own.
void Compiler::CompileUnitText(std::string_view text, const std::string& unit) {
  std::vector<Token> tokens;
  std::string texts;
  std::string error;
  int line = 0, col = 0;
  if (!Tokenize(text, tokens, texts, error, line, col))
    throw CompileFailure{error, line, col, unit};
  // After the swap the local vector holds the includer's tokens. A swap exchanges buffers without
  // moving elements, so token references held by the callers, such as the one Directive passes for
  // error positions, stay valid during the nested compilation.
  std::swap(tokens, fTokens);
  size_t savedPos = fPos;
  std::string savedUnit = fUnit;
  fPos = 0;
  fUnit = unit;
  while (Peek().kind != Tok::End)
    TopLevelItem();
  std::swap(tokens, fTokens);
  fPos = savedPos;
  fUnit = savedUnit;
}

const Token& Compiler::Peek(size_t ahead) const {
  static const Token End;
  // Looking beyond the end gives the last token, which is the end marker, so callers can look
  // several tokens ahead without checking bounds.
  size_t at = fPos + ahead;
  if (fTokens.empty())
    return End;
  return at < fTokens.size() ? fTokens[at] : fTokens.back();
}

// Consumes a token but never steps past the end marker. A loop that skips tokens must therefore
// test for Tok::End itself, or it would spin on the last one. The line stored in fLine is the one
// Emit attaches to the instructions that follow.
const Token& Compiler::Next() {
  const Token& t = Peek();
  fLine = t.line;
  if (fPos + 1 < fTokens.size())
    ++fPos;
  return t;
}

bool Compiler::IsPunct(std::string_view p, size_t ahead) const {
  const Token& t = Peek(ahead);
  return t.kind == Tok::Punct && t.text == p;
}

bool Compiler::Accept(std::string_view p) {
  if (!IsPunct(p))
    return false;
  Next();
  return true;
}

void Compiler::Expect(std::string_view p) {
  if (!Accept(p))
    Fail("\"" + std::string(p) + "\" expected");
}

std::string Compiler::ExpectIdent() {
  if (Peek().kind != Tok::Ident)
    Fail("Identifier expected");
  return std::string(Next().text);
}

void Compiler::Fail(const std::string& message) const {
  FailAt(Peek(), message);
}

void Compiler::FailAt(const Token& t, const std::string& message) const {
  throw CompileFailure{message, t.line, t.col, fUnit};
}

void Compiler::CheckDepth() {
  if (fDepth > MaxDepth)
    Fail("Nesting too deep");
}

// ---- Top level --------------------------------------------------------------------------------

bool Compiler::IsTypeName(const Token& t) const {
  if (t.kind != Tok::Ident)
    return false;
  // BuiltinTypeKind answers Variant for names it does not know, so the two words that have no
  // other kind of their own are compared by name first. After them a host class, or a host name
  // that has a type, counts as a type name.
  if (t.upper == "VARIANT" || t.upper == "VOID" || BuiltinTypeKind(t.upper) != TypeKind::Variant)
    return true;
  const auto host = fEngine.FindHost(std::string(t.upper));
  return host.kind == GlobalKind::Class || host.type != nullptr;
}

TypeKind Compiler::TypeOf(const Token& t) const {
  TypeKind k = BuiltinTypeKind(t.upper);
  // Array variables are treated as Variant, and so are host classes and host types other than the
  // four simple ones. The narrow kinds let the later code choose typed instructions and decide
  // when a conversion is needed.
  if (k != TypeKind::Variant)
    return k == TypeKind::Array ? TypeKind::Variant : k;
  auto host = fEngine.FindHost(std::string(t.upper));
  if (host.type && (*host.type == TypeKind::Int || *host.type == TypeKind::Double ||
                    *host.type == TypeKind::Bool || *host.type == TypeKind::String))
    return *host.type;
  return TypeKind::Variant;
}

void Compiler::TopLevelItem() {
  const Token& t = Peek();
  if (t.kind == Tok::Hash) {
    Directive();
    return;
  }
  // Looks ahead without consuming: a type and a name followed by "(" is a routine, a type and a
  // name alone is a global, and the rest is a statement of the main code. Variables declared
  // inside a block or a for header of the main code go through Statement and become locals of
  // function 0 instead.
  size_t at = 0;
  if (t.kind == Tok::Ident && t.upper == "CONST")
    at = 1;
  if (IsTypeName(Peek(at)) && Peek(at + 1).kind == Tok::Ident) {
    if (IsPunct("(", at + 2)) {
      fPos += at;
      bool isVoid = Peek().upper == "VOID";
      TypeKind result = TypeOf(Peek());
      Next();
      FunctionDefinition(result, !isVoid);
      return;
    }
    fPos += at;
    GlobalDeclaration();
    return;
  }
  fFn = &fMain;
  Statement();
}

void Compiler::Directive() {
  Next();
  const Token& word = Peek();
  if (word.kind != Tok::Ident)
    Fail("Directive expected after \"#\"");
  Next();
  if (word.upper == "INCLUDE") {
    do {
      if (Peek().kind != Tok::String)
        Fail("Unit name expected");
      // The reference is used for error positions even after the unit has been compiled, which
      // works because CompileUnitText swaps the token vectors instead of refilling them.
      const Token& unit = Next();
      IncludeUnit(std::string(unit.text), unit);
    } while (Accept(","));
    Accept(";");
    return;
  }
  if (word.upper == "DEFINE") {
    const Token& name = Peek();
    if (name.kind != Tok::Ident)
      Fail("Name expected after #define");
    Next();
    // The value is exactly one token, so an expression is not accepted, and neither is -1, which
    // would be a "-" followed by a number.
    const Token& v = Next();
    Literal l;
    if (v.kind == Tok::String) {
      l.kind = Literal::Kind::String;
      l.s = v.text;
    } else if (v.kind == Tok::Int) {
      l.kind = Literal::Kind::Int;
      l.i = v.i;
    } else if (v.kind == Tok::Double) {
      l.kind = Literal::Kind::Double;
      l.d = v.d;
    } else if (v.kind == Tok::Ident && (v.upper == "TRUE" || v.upper == "FALSE")) {
      l.kind = Literal::Kind::Bool;
      l.i = v.upper == "TRUE";
    } else {
      FailAt(v, "Value expected after #define " + std::string(name.text));
    }
    TypeKind kind = l.kind == Literal::Kind::String ? TypeKind::String
                    : l.kind == Literal::Kind::Int  ? TypeKind::Int
                    : l.kind == Literal::Kind::Bool ? TypeKind::Bool
                                                    : TypeKind::Double;
    // The index is read before the push_back below, so it is the position the new entry is about
    // to take. The two steps have to stay in this order.
    fSymbols[std::string(name.upper)] =
        Sym{SymKind::Define, static_cast<uint32_t>(fModule.defines.size()), kind};
    fModule.defines.push_back(DefineDef{std::string(name.text), std::move(l)});
    Accept(";");
    return;
  }
  FailAt(word, "Unknown directive #" + std::string(word.text));
}

void Compiler::IncludeUnit(std::string name, const Token& at) {
  std::string key = UpperName(name);
  if (fIncluded.count(key))
    return;
  // Marked before the unit is compiled, so a unit that includes itself, directly or through
  // another one, finds the mark and returns at once. The key is in upper case, so spellings that
  // differ only in case are the same unit.
  fIncluded[key] = true;
  std::string text;
  bool handled = false;
  // When the callback is set it replaces the search in the folders entirely, and an empty text
  // from it means that the unit is compiled separately.
  if (fEngine.OnGetUnit) {
    handled = true;
    try {
      fEngine.OnGetUnit(fEngine, name, text);
    } catch (std::exception& e) {
      FailAt(at, "Unit " + name + ": " + e.what());
    } catch (...) {
      FailAt(at, "Unit " + name + ": unknown error");
    }
  } else {
    // Folders are searched from the last to the first, and in each one the bare name is tried
    // before the name with .qev. A match in a later folder thus hides one of the same name in an
    // earlier folder.
    for (auto it = fEngine.IncludeFolders().rbegin(); it != fEngine.IncludeFolders().rend(); ++it) {
      for (const std::string& candidate : {*it + "/" + name, *it + "/" + name + ".qev"}) {
        std::ifstream in(candidate, std::ios::binary);
        if (!in)
          continue;
        std::ostringstream ss;
        ss << in.rdbuf();
        text = ss.str();
        handled = true;
        break;
      }
      if (handled)
        break;
    }
    if (!handled)
      FailAt(at, "Unit not found: " + name);
  }
  if (text.empty()) {
    // Compiled on its own: its names are bound when the program is loaded.
    for (const std::string& u : fModule.units)
      if (UpperName(u) == UpperName(name))
        return;
    fModule.units.push_back(name);
    // From here on an unknown routine may come from this unit, so Compile no longer rejects such
    // names and leaves them to the loading of the program.
    fHasExternalUnits = true;
    return;
  }
  if (++fIncludeDepth > MaxIncludeDepth)
    FailAt(at, "Units include each other too deeply");
  // The statements of a unit go into the main function at the point of the #include, and
  // TopLevelItem sets fFn while compiling them, so the includer's value is put back afterwards.
  FnState* saved = fFn;
  CompileUnitText(text, name);
  fFn = saved;
  --fIncludeDepth;
}

void Compiler::GlobalDeclaration() {
  TypeKind kind = TypeOf(Next());
  do {
    const Token& nameTok = Peek();
    std::string name = ExpectIdent();
    std::string upper = UpperName(name);
    if (fSymbols.count(upper))
      FailAt(nameTok, "Identifier redeclared: " + name);
    // The symbol is entered before the initial value is compiled, so that value can already refer
    // to the name; LocalDeclaration does it the other way round.
    fSymbols[upper] = Sym{SymKind::Global, static_cast<uint32_t>(fModule.globals.size()), kind};
    fModule.globals.push_back(GlobalDef{name, kind});
    if (Accept("=")) {
      fFn = &fMain;
      Expr v = Assignment();
      // Conv has one slot operand for both source and result, so the value is first placed in a
      // temporary, to keep the conversion from changing a variable that was merely read.
      uint32_t slot = ToTemp(v);
      if (kind != TypeKind::Variant && v.type != kind)
        Emit(Op::Conv, slot, static_cast<uint32_t>(kind));
      // SetGlobal addresses the variable through the table of referenced names. That numbering is
      // separate from fModule.globals, so the index stored in the symbol must not be used here.
      Emit(Op::SetGlobal, GlobalRef(upper), slot);
      EndStatement();
    }
  } while (Accept(","));
  Expect(";");
}

void Compiler::FunctionDefinition(TypeKind result, bool returnsValue) {
  const Token& nameTok = Peek();
  std::string name = ExpectIdent();
  std::string upper = UpperName(name);
  Expect("(");
  std::vector<ParamInfo> params;
  std::vector<Token> paramTokens;
  if (!Accept(")")) {
    do {
      // CONST and VAR are read and dropped; by reference is set solely by an & after the type.
      if (Peek().kind == Tok::Ident && (Peek().upper == "CONST" || Peek().upper == "VAR"))
        Next();
      if (!IsTypeName(Peek()))
        Fail("Parameter type expected");
      ParamInfo p;
      p.kind = TypeOf(Next());
      if (Accept("&"))
        p.byRef = true;
      paramTokens.push_back(Peek());
      p.name = ExpectIdent();
      params.push_back(std::move(p));
    } while (Accept(","));
    Expect(")");
  }
  // A forward declaration leaves no symbol behind. Calls made before the definition depend on the
  // check of pending names at the end of Compile.
  if (Accept(";"))
    return; // a forward declaration
  auto existing = fSymbols.find(upper);
  if (existing != fSymbols.end())
    FailAt(nameTok, existing->second.kind == SymKind::Function ? "Routine already defined: " + name
                                                               : "Identifier redeclared: " + name);
  uint32_t index = static_cast<uint32_t>(fModule.functions.size());
  // Entered before the body is compiled, so the routine can call itself.
  fSymbols[upper] = Sym{SymKind::Function, index, returnsValue ? result : TypeKind::Variant};
  fModule.functions.emplace_back();
  FunctionCode& code = fModule.functions.back();
  code.name = name;
  code.params = params;
  code.result = result;
  code.returnsValue = returnsValue;

  FnState state;
  state.index = index;
  state.result = result;
  state.returnsValue = returnsValue;
  FnState* saved = fFn;
  fFn = &state;
  // Parameters are declared before anything else, so they occupy the first slots in the order in
  // which they are written. They lie outside the scope that Block opens, so a local of the body
  // may reuse the name of a parameter.
  for (size_t i = 0; i < params.size(); ++i) {
    std::string pu = UpperName(params[i].name);
    if (FindLocal(pu))
      FailAt(paramTokens[i], "Parameter redeclared: " + params[i].name);
    DeclareLocal(pu, params[i].kind);
  }
  if (!IsPunct("{"))
    Fail("\"{\" expected");
  Block();
  // Ends a body that runs off its closing brace. It is added even after a final return, since a
  // jump may lead to this position.
  Emit(Op::Ret0);
  fFn = saved;
}

// ---- Slots, constants and references -----------------------------------------------------------

size_t Compiler::Emit(Op op, uint32_t a, uint32_t b, uint32_t c) {
  FunctionCode& f = Fn();
  f.code.push_back(Instr{op, a, b, c});
  // Runs parallel to code, one line number per instruction. Code that removes an instruction must
  // remove its line as well, as ForStatement does.
  f.lines.push_back(static_cast<uint32_t>(fLine));
  return f.code.size() - 1;
}

void Compiler::PatchTo(size_t at, size_t target) {
  Instr& in = Fn().code[at];
  // Which operand holds the target depends on the instruction: Jmp and the comparing jumps have it
  // in a, JmpIf and JmpIfNot in b because a is the tested slot. The instruction table decides, so
  // callers need just the position.
  const OpInfo& info = InfoOf(in.op);
  if (info.a == Operand::Target)
    in.a = static_cast<uint32_t>(target);
  else if (info.b == Operand::Target)
    in.b = static_cast<uint32_t>(target);
}

void Compiler::PatchHere(size_t at) {
  PatchTo(at, Here());
  Label();
}

void Compiler::PatchListHere(std::vector<size_t>& list) {
  for (size_t at : list)
    PatchTo(at, Here());
  // The position is marked as a label only if some jump really lands on it. The list is then
  // emptied, because patching the same jumps a second time would send them elsewhere.
  if (!list.empty())
    Label();
  list.clear();
}

uint32_t Compiler::AllocTemp() {
  // Slots are handed out like a stack: nextSlot falls back when a scope closes or a local is
  // declared, while f.slots keeps the highest count reached, which is what the routine needs at
  // run time. The last slot allowed is 59999.
  uint32_t slot = fFn->nextSlot++;
  if (fFn->nextSlot > 60000)
    Fail("Routine too large");
  FunctionCode& f = Fn();
  if (f.slots < fFn->nextSlot)
    f.slots = fFn->nextSlot;
  return slot;
}

uint32_t Compiler::DeclareLocal(const std::string& upper, TypeKind kind) {
  // Drops all temporaries above the locals so that the new one sits directly on top of them. It
  // must therefore not be called while the value of a temporary is still needed.
  fFn->nextSlot = fFn->localTop;
  uint32_t slot = AllocTemp();
  fFn->localTop = fFn->nextSlot;
  fFn->locals.push_back(Local{upper, slot, kind});
  return slot;
}

void Compiler::OpenScope() {
  // A scope is just the number of locals that existed when it was opened.
  fFn->scopes.push_back(fFn->locals.size());
}

void Compiler::CloseScope() {
  size_t mark = fFn->scopes.back();
  fFn->scopes.pop_back();
  // The first local of the scope gives the slot to return to. With a in slot 0 outside and b and c
  // in slots 1 and 2 inside, the mark is 1, b has slot 1, and the next local declared takes slot 1
  // again. A scope without locals leaves the top as it is.
  uint32_t top = mark < fFn->locals.size() ? fFn->locals[mark].slot : fFn->localTop;
  fFn->locals.resize(mark);
  fFn->localTop = top;
  fFn->nextSlot = top;
}

const Compiler::Local* Compiler::FindLocal(std::string_view upper) const {
  // Searched from the newest to the oldest, so an inner name hides an outer one. The pointer
  // refers into the vector and does not survive the next declaration.
  for (auto it = fFn->locals.rbegin(); it != fFn->locals.rend(); ++it)
    if (it->upper == upper)
      return &*it;
  return nullptr;
}

uint32_t Compiler::Const(Literal l) {
  // Equal constants share one entry. The kind leads the key, so the integer 1, the boolean true
  // and the string "1" stay apart, and the sign bit separates 0.0 from -0.0, which compare as
  // equal.
  std::string key = std::to_string(static_cast<int>(l.kind)) + ":";
  if (l.kind == Literal::Kind::String)
    key += l.s;
  else if (l.kind == Literal::Kind::Double)
    key += FormatDouble(l.d) + "/" + std::to_string(std::signbit(l.d));
  else
    key += std::to_string(l.i);
  auto it = fConstIndex.find(key);
  if (it != fConstIndex.end())
    return it->second;
  uint32_t index = static_cast<uint32_t>(fModule.consts.size());
  fModule.consts.push_back(std::move(l));
  fConstIndex[key] = index;
  return index;
}

namespace {

// The index of a name in a module's table, added on first use.
uint32_t Intern(std::unordered_map<std::string, uint32_t>& index, std::vector<std::string>& table,
                const std::string& upper) {
  // The size is taken before the push_back, so it is the position at which a new name lands. A
  // known name keeps its first index and the table is left alone.
  auto [it, added] = index.try_emplace(upper, static_cast<uint32_t>(table.size()));
  if (added)
    table.push_back(upper);
  return it->second;
}

} // namespace

uint32_t Compiler::GlobalRef(const std::string& upper) {
  return Intern(fGlobalIndex, fModule.globalRefs, upper);
}

uint32_t Compiler::ClassRef(const std::string& upper) {
  return Intern(fClassIndex, fModule.classRefs, upper);
}

uint32_t Compiler::Site(std::string upper, std::vector<ArgRef> args) {
  fModule.sites.push_back(SiteDef{std::move(upper), std::move(args)});
  return static_cast<uint32_t>(fModule.sites.size() - 1);
}

// ---- Statements -------------------------------------------------------------------------------

void Compiler::Statement() {
  // Each way out of this method except an exception must take this step back, otherwise long flat
  // programs would reach the depth limit.
  ++fDepth;
  CheckDepth();
  const Token& t = Peek();
  if (t.kind == Tok::Punct) {
    if (t.text == "{") {
      Block();
    } else if (t.text == ";") {
      Next();
    } else {
      ExpressionStatement();
    }
    --fDepth;
    return;
  }
  // Directives are accepted inside blocks of the main code too, but not in a routine, where "#" is
  // treated as the start of an expression.
  if (t.kind == Tok::Hash && fFn == &fMain) {
    Directive();
    --fDepth;
    return;
  }
  // The keywords are tested before type names. A type name starts a declaration only when another
  // identifier follows, so an expression that begins with the name of a class is still read as an
  // expression.
  if (t.kind == Tok::Ident) {
    const std::string u(t.upper);
    if (u == "IF")
      IfStatement();
    else if (u == "WHILE")
      WhileStatement();
    else if (u == "DO")
      DoStatement();
    else if (u == "FOR")
      ForStatement();
    else if (u == "SWITCH")
      SwitchStatement();
    else if (u == "RETURN")
      ReturnStatement();
    else if (u == "BREAK")
      BreakContinue(true);
    else if (u == "CONTINUE")
      BreakContinue(false);
    else if (u == "TRY")
      TryStatement();
    else if (u == "THROW") {
      Next();
      Expr e = Expression();
      Emit(Op::Throw, Materialize(e));
      Expect(";");
      EndStatement();
    } else if ((u == "CONST" && IsTypeName(Peek(1))) ||
               (IsTypeName(t) && Peek(1).kind == Tok::Ident && u != "VOID"))
      LocalDeclaration();
    else
      ExpressionStatement();
    --fDepth;
    return;
  }
  ExpressionStatement();
  --fDepth;
}

void Compiler::Block() {
  Expect("{");
  OpenScope();
  while (!IsPunct("}")) {
    if (Peek().kind == Tok::End)
      Fail("\"}\" expected");
    Statement();
  }
  Next();
  CloseScope();
}

void Compiler::LocalDeclaration() {
  if (Peek().upper == "CONST")
    Next();
  TypeKind kind = TypeOf(Next());
  do {
    const Token& nameTok = Peek();
    std::string upper = UpperName(ExpectIdent());
    // Only the innermost scope is searched, so a name may be declared again in an inner block,
    // where it hides the outer one.
    for (size_t i = fFn->scopes.empty() ? 0 : fFn->scopes.back(); i < fFn->locals.size(); ++i)
      if (fFn->locals[i].upper == upper)
        FailAt(nameTok, "Identifier redeclared: " + std::string(nameTok.text));
    if (Accept("=")) {
      // The initial value is computed before the name exists, as in C.
      uint32_t slot = DeclareLocal("", kind);
      Expr v = Assignment();
      AssignLocalFrom(Local{upper, slot, kind}, v);
      // Until this point the entry has an empty name, which no identifier can match, so in int x =
      // x + 1 the x on the right is one declared further out.
      fFn->locals.back().upper = upper;
    } else {
      uint32_t slot = DeclareLocal(upper, kind);
      // The slot may still hold the value of an earlier local, or of the previous pass of a loop,
      // so a variable without an initial value is set explicitly each time its declaration is
      // executed.
      switch (kind) {
      case TypeKind::Int:
        Emit(Op::LoadInt, slot, 0);
        break;
      case TypeKind::Bool:
        Emit(Op::LoadBool, slot, 0);
        break;
      case TypeKind::Double: {
        Literal zero;
        zero.kind = Literal::Kind::Double;
        Emit(Op::LoadK, slot, Const(zero));
        break;
      }
      case TypeKind::String: {
        Literal empty;
        empty.kind = Literal::Kind::String;
        Emit(Op::LoadK, slot, Const(empty));
        break;
      }
      default:
        Emit(Op::LoadEmpty, slot);
        break;
      }
    }
    EndStatement();
  } while (Accept(","));
  Expect(";");
}

// The condition's operands: jumps already made that leave it true or false, and the last
// operand, not yet turned into a jump.
struct Compiler::Cond {
  std::vector<size_t> ifTrue, ifFalse;
  Expr last;
};

void Compiler::JumpWhen(Expr& e, bool when, std::vector<size_t>& into) {
  if (e.k == Expr::K::Compare) {
    // Gives the opposite comparison for a jump on false, in the numbering of Expr::n: 0 pairs with
    // 1, 2 with 5 and 3 with 4. The number is added to the first instruction of a family, so the
    // six members of each family in Op must stay adjacent and in this order.
    static const int Negate[] = {1, 0, 5, 4, 3, 2};
    int op = when ? static_cast<int>(e.n) : Negate[e.n];
    Op base = e.imm                        ? Op::JEqIK
              : e.constant                 ? Op::JEqDK
              : e.type == TypeKind::Int    ? Op::JEqII
              : e.type == TypeKind::Double ? Op::JEqDD
                                           : Op::JEq;
    // The target is left as 0 for PatchTo to fill in. The third operand is the immediate number
    // itself or, for the other forms, what aux refers to.
    into.push_back(Emit(static_cast<Op>(static_cast<int>(base) + op), 0, e.slot,
                        e.imm ? static_cast<uint32_t>(e.immValue) : e.aux));
  } else {
    uint32_t slot = Materialize(e);
    into.push_back(Emit(when ? Op::JmpIf : Op::JmpIfNot, slot, 0));
  }
  EndStatement();
}

void Compiler::PatchTo(const std::vector<size_t>& list, size_t target) {
  for (size_t at : list)
    PatchTo(at, target);
}

// True when the condition ahead is made of operands joined by && and ||, without an assignment
// or a choice (?:) outside parentheses: those keep the general form, which gives a value.
bool Compiler::PlainCondition() const {
  // Scans the tokens without consuming any. Depth falls below zero at the ")" that closes an if or
  // while header, and a ";" outside parentheses ends the condition of a for.
  int depth = 0;
  for (size_t i = fPos; i < fTokens.size(); ++i) {
    const Token& t = fTokens[i];
    if (t.kind == Tok::End)
      return false;
    if (t.kind != Tok::Punct)
      continue;
    const std::string_view p = t.text;
    if (p == "(" || p == "[") {
      ++depth;
    } else if (p == ")" || p == "]") {
      if (--depth < 0)
        return true;
    } else if (depth == 0) {
      if (p == ";")
        return true;
      // Compound assignments such as += and <<= end in "=" as well, so one test on the last
      // character finds them all once the four comparisons are excluded.
      if (p == "?" || (p.back() == '=' && p != "==" && p != "!=" && p != "<=" && p != ">="))
        return false;
    }
  }
  return false;
}

Compiler::Cond Compiler::CondItem() {
  if (IsPunct("(")) {
    // Parentheses around a part of the condition, (a || b) && c, when nothing but && or || or
    // the condition's end follows them.
    int depth = 0;
    size_t close = fPos;
    for (; close < fTokens.size() && fTokens[close].kind != Tok::End; ++close) {
      const Token& t = fTokens[close];
      if (t.kind != Tok::Punct)
        continue;
      if (t.text == "(" || t.text == "[")
        ++depth;
      else if ((t.text == ")" || t.text == "]") && --depth == 0)
        break;
    }
    // In (a + b) > c the token after the closing parenthesis is ">", so the group is an operand of
    // a comparison and is left to Binary below.
    if (close + 1 < fTokens.size()) {
      const Token& after = fTokens[close + 1];
      if (after.kind == Tok::Punct &&
          (after.text == "&&" || after.text == "||" || after.text == ")" || after.text == ";")) {
        Next();
        ++fDepth;
        CheckDepth();
        // The group comes back with its jumps still open. In (a || b) && c the jump for a true a
        // stays in ifTrue, and the && outside later directs it to the start of c, so b is skipped
        // without a value for the group being computed.
        Cond inner = CondChain(true);
        --fDepth;
        Expect(")");
        return inner;
      }
    }
  }
  Cond c;
  // Has to stop in front of && and ||, which the loop in CondChain reads itself.
  c.last = Binary(2);
  return c;
}

// Operands joined by || (the loosest) or by && (tighter). A left operand of || that is true ends
// the condition as true, one of && that is false ends it as false; the other way it goes on to
// the right operand.
Compiler::Cond Compiler::CondChain(bool orLevel) {
  auto operand = [&] { return orLevel ? CondChain(false) : CondItem(); };
  Cond c = operand();
  while (Accept(orLevel ? "||" : "&&")) {
    std::vector<size_t>& decided = orLevel ? c.ifTrue : c.ifFalse;
    // Traced for a && b || c: a jumps away when false and waits in ifFalse; at the || b jumps when
    // true into ifTrue, and the waiting jump of a is directed to c, whose code comes next. The
    // test of c itself stays in last for the caller, who knows which outcome should jump.
    JumpWhen(c.last, orLevel, decided);
    PatchListHere(orLevel ? c.ifFalse : c.ifTrue);
    Cond right = operand();
    std::vector<size_t>& rightDecided = orLevel ? right.ifTrue : right.ifFalse;
    // decided refers into c, so its jumps have to be carried over to the right operand before c is
    // replaced below.
    rightDecided.insert(rightDecided.begin(), decided.begin(), decided.end());
    c = std::move(right);
  }
  return c;
}

// Compiles a condition and returns the jumps taken when its result equals when; with the other
// result control runs on to the next instruction. The caller has to direct the returned jumps with
// PatchTo or PatchListHere.
std::vector<size_t> Compiler::CondJump(bool when) {
  if (!PlainCondition()) {
    Expr e = Expression();
    std::vector<size_t> jumps;
    JumpWhen(e, when, jumps);
    return jumps;
  }
  Cond c = CondChain(true);
  std::vector<size_t>& taken = when ? c.ifTrue : c.ifFalse;
  JumpWhen(c.last, when, taken);
  // Done after the last jump is emitted, so operands that settled the opposite result early arrive
  // exactly where control falls through.
  PatchListHere(when ? c.ifFalse : c.ifTrue);
  return taken;
}

void Compiler::IfStatement() {
  Next();
  Expect("(");
  std::vector<size_t> skip = CondJump(false);
  Expect(")");
  Statement();
  // The tokenizer fills upper for identifiers alone, so a string containing else is not mistaken
  // for the keyword, and the kind need not be tested.
  if (Peek().upper == "ELSE") {
    Next();
    // Emitted before the skip jumps are patched, so that they land behind it, at the start of the
    // else branch.
    size_t over = Emit(Op::Jmp);
    PatchListHere(skip);
    Statement();
    PatchHere(over);
    return;
  }
  PatchListHere(skip);
}

void Compiler::BeginLoop(bool isSwitch) {
  // The number of open try blocks is stored so that BreakContinue can work out how many of them a
  // jump out of this loop leaves.
  fFn->loops.push_back(Loop{{}, {}, fFn->tryDepth, isSwitch});
}

void Compiler::EndLoop() {
  PatchListHere(fFn->loops.back().breaks);
  fFn->loops.pop_back();
}

void Compiler::WhileStatement() {
  Next();
  Expect("(");
  // The condition is compiled twice from the same tokens: here to skip the loop if it is false at
  // once, and again after the body to jump back while it is true. Each further pass then takes a
  // single test at the bottom with no extra jump to the top.
  size_t condPos = fPos;
  std::vector<size_t> exit = CondJump(false);
  Expect(")");
  size_t body = Here();
  Label();
  BeginLoop(false);
  Statement();
  // Patched before the second condition is emitted, so continue leads to the test.
  PatchListHere(fFn->loops.back().continues);
  size_t after = fPos;
  fPos = condPos;
  PatchTo(CondJump(true), body);
  fPos = after;
  PatchListHere(exit);
  EndLoop();
}

void Compiler::DoStatement() {
  Next();
  size_t body = Here();
  Label();
  BeginLoop(false);
  Statement();
  // In a do loop continue also leads to the condition, not back to the start of the body.
  PatchListHere(fFn->loops.back().continues);
  if (Peek().upper != "WHILE")
    Fail("\"while\" expected");
  Next();
  Expect("(");
  PatchTo(CondJump(true), body);
  Expect(")");
  Expect(";");
  EndLoop();
}

void Compiler::ForStatement() {
  Next();
  Expect("(");
  // This scope holds variables declared in the header, so they end with the loop and their slots
  // are free again.
  OpenScope();
  if (!Accept(";")) {
    if ((IsTypeName(Peek()) && Peek(1).kind == Tok::Ident) || Peek().upper == "CONST") {
      LocalDeclaration();
    } else {
      do {
        if (!TryIncrementStatement())
          Expression();
        EndStatement();
      } while (Accept(","));
      Expect(";");
    }
  }
  size_t condPos = fPos;
  bool hasCond = !IsPunct(";");
  std::vector<size_t> exit;
  if (hasCond)
    exit = CondJump(false);
  Expect(";");
  size_t stepPos = fPos;
  // The step is written before the body but has to run after it, so its tokens are skipped now and
  // compiled later from stepPos. Depth is counted so that a ")" inside a call in the step does not
  // end the header.
  for (int depth = 0;;) {
    const Token& t = Peek();
    if (t.kind == Tok::End)
      Fail("\")\" expected");
    if (t.kind == Tok::Punct && (t.text == "(" || t.text == "["))
      ++depth;
    if (t.kind == Tok::Punct && (t.text == ")" || t.text == "]")) {
      if (depth == 0)
        break;
      --depth;
    }
    Next();
  }
  Expect(")");
  size_t body = Here();
  Label();
  BeginLoop(false);
  Statement();
  // A continue lands on the step, so the counter still advances.
  PatchListHere(fFn->loops.back().continues);
  size_t after = fPos;
  size_t stepStart = Here();
  fPos = stepPos;
  while (!IsPunct(")")) {
    if (!TryIncrementStatement())
      Expression();
    EndStatement();
    if (!Accept(","))
      break;
  }
  if (hasCond) {
    fPos = condPos;
    std::vector<size_t> jumps = CondJump(true);
    PatchTo(jumps, body);
    // i++ followed by i < n (or <=, n a variable or a constant) becomes one instruction.
    FunctionCode& f = Fn();
    // With several jumps the index becomes 0, which can never equal stepStart + 1, so the fusion
    // below is ruled out without a separate test.
    const size_t jump = jumps.size() == 1 ? jumps[0] : 0;
    Instr& test = f.code[jump];
    Op fused = test.op == Op::JLtII   ? Op::IncJLtII
               : test.op == Op::JLeII ? Op::IncJLeII
               : test.op == Op::JLtIK ? Op::IncJLtIK
               : test.op == Op::JLeIK ? Op::IncJLeIK
                                      : Op::Nop;
    bool bySlot = fused == Op::IncJLtII || fused == Op::IncJLeII;
    // The test must directly follow a step of exactly one instruction that adds 1 to the very
    // variable being compared. For i < n with the AddIK at 10 and the JLtII at 11, position 10
    // becomes IncJLtII and 11 is removed. A comparison of i with itself is left alone.
    if (jump == stepStart + 1 && fused != Op::Nop) {
      Instr& inc = f.code[stepStart];
      if (inc.op == Op::AddIK && inc.a == inc.b && inc.c == 1 && inc.a == test.b &&
          !(bySlot && test.c == inc.a)) {
        // The target in test.a is already the body, and a continue that points at stepStart now
        // performs step and test together. The exit and break jumps are patched only after this,
        // because the end of the code has just moved back by one.
        inc = Instr{fused, test.a, inc.a, test.c};
        f.code.pop_back();
        f.lines.pop_back();
      }
    }
  } else {
    Emit(Op::Jmp, static_cast<uint32_t>(body));
  }
  fPos = after;
  PatchListHere(exit);
  EndLoop();
  CloseScope();
}

void Compiler::SwitchStatement() {
  Next();
  Expect("(");
  OpenScope();
  // The value is kept in an unnamed local, since declarations in the body reset the temporaries
  // while the comparisons at the end still need it.
  uint32_t subject = DeclareLocal("", TypeKind::Variant);
  {
    Expr e = Expression();
    uint32_t s = Materialize(e);
    Emit(Op::Move, subject, s);
    EndStatement();
  }
  Expect(")");
  Expect("{");
  // The bodies are emitted first and the comparisons after them, so the switch begins with a jump
  // to the comparisons. The bodies lie one after another, which lets a case without break run on
  // into the next.
  size_t dispatch = Emit(Op::Jmp);
  BeginLoop(true);
  struct Case {
    size_t tokenPos;
    size_t target;
  };
  std::vector<Case> cases;
  size_t defaultTarget = SIZE_MAX;
  OpenScope();
  while (!Accept("}")) {
    if (Peek().kind == Tok::End)
      Fail("\"}\" expected");
    if (Peek().upper == "CASE") {
      Next();
      // Records where the label's expression begins and which code it leads to. The expression is
      // skipped here and compiled in the dispatch part.
      cases.push_back(Case{fPos, Here()});
      Label();
      while (!IsPunct(":")) {
        if (Peek().kind == Tok::End || IsPunct(";"))
          Fail("\":\" expected");
        Next();
      }
      Next();
      continue;
    }
    if (Peek().upper == "DEFAULT") {
      Next();
      Expect(":");
      defaultTarget = Here();
      Label();
      continue;
    }
    Statement();
  }
  // Closed before the labels are compiled, so their expressions cannot see variables declared in
  // the body.
  CloseScope();
  // Carries the end of the last body past the comparisons.
  size_t end = Emit(Op::Jmp);
  PatchHere(dispatch);
  size_t after = fPos;
  // Compared in the order of the text, so of two equal labels the first is chosen. The default
  // jump comes after all of them, wherever default was written; without one, control falls through
  // to the end.
  for (const Case& c : cases) {
    fPos = c.tokenPos;
    Expr v = Expression();
    uint32_t s = Materialize(v);
    Emit(Op::JEq, static_cast<uint32_t>(c.target), subject, s);
    EndStatement();
  }
  fPos = after;
  if (defaultTarget != SIZE_MAX)
    Emit(Op::Jmp, static_cast<uint32_t>(defaultTarget));
  PatchHere(end);
  EndLoop();
  CloseScope();
}

void Compiler::ReturnStatement() {
  Next();
  if (Accept(";")) {
    Emit(Op::Ret0);
    return;
  }
  Expr e = Expression();
  uint32_t slot = Materialize(e);
  // Conv changes its slot in place, so the value goes to a temporary first and a variable being
  // returned keeps its own type and value.
  if (fFn->returnsValue && fFn->result != TypeKind::Variant && e.type != fFn->result) {
    slot = ToTemp(e);
    Emit(Op::Conv, slot, static_cast<uint32_t>(fFn->result));
  }
  Emit(Op::Ret, slot);
  Expect(";");
  EndStatement();
}

void Compiler::BreakContinue(bool isBreak) {
  const Token& t = Next();
  Loop* loop = nullptr;
  // The innermost match wins. A continue passes over a switch to the loop around it, while a break
  // stops at either.
  for (auto it = fFn->loops.rbegin(); it != fFn->loops.rend(); ++it)
    if (isBreak || !it->isSwitch) {
      loop = &*it;
      break;
    }
  if (!loop)
    FailAt(t, isBreak ? "\"break\" outside a loop" : "\"continue\" outside a loop");
  // With a loop opened at depth 0 and a break inside a try that has both catch and finally, the
  // depth is 2, so Leave is given 2 blocks to close. Its target is patched later together with the
  // plain jumps of the same list.
  size_t leaving = fFn->tryDepth - loop->tryDepth;
  size_t at = leaving ? Emit(Op::Leave, 0, static_cast<uint32_t>(leaving)) : Emit(Op::Jmp);
  (isBreak ? loop->breaks : loop->continues).push_back(at);
  Expect(";");
}

void Compiler::TryStatement() {
  Next();
  // Find what follows the protected block: catch, finally or both.
  size_t scan = fPos;
  auto skipBlock = [&](size_t pos) {
    int depth = 0;
    for (; pos < fTokens.size(); ++pos) {
      const Token& t = fTokens[pos];
      if (t.kind == Tok::End)
        break;
      if (t.kind == Tok::Punct && t.text == "{")
        ++depth;
      else if (t.kind == Tok::Punct && t.text == "}" && --depth == 0)
        return pos + 1;
    }
    return pos;
  };
  scan = skipBlock(scan);
  bool hasCatch = scan < fTokens.size() && fTokens[scan].upper == "CATCH";
  bool hasFinally = false;
  if (hasCatch) {
    size_t p = scan + 1;
    if (p < fTokens.size() && fTokens[p].kind == Tok::Punct && fTokens[p].text == "(")
      while (p < fTokens.size() && !(fTokens[p].kind == Tok::Punct && fTokens[p].text == ")") &&
             fTokens[p].kind != Tok::End)
        ++p;
    if (p < fTokens.size() && fTokens[p].kind == Tok::Punct && fTokens[p].text == ")")
      ++p;
    p = skipBlock(p);
    hasFinally = p < fTokens.size() && fTokens[p].upper == "FINALLY";
  } else {
    hasFinally = scan < fTokens.size() && fTokens[scan].upper == "FINALLY";
  }
  if (!hasCatch && !hasFinally)
    Fail("\"catch\" or \"finally\" expected after try block");
  size_t finallyTry = 0, catchTry = 0;
  if (hasFinally) {
    // The finally block is opened first and so encloses the catch block: an exception raised
    // inside the catch still reaches it. The last operand is 1 for finally and 0 for catch.
    finallyTry = Emit(Op::Try, 0, 1);
    ++fFn->tryDepth;
  }
  if (hasCatch) {
    catchTry = Emit(Op::Try, 0, 0);
    ++fFn->tryDepth;
  }
  if (!IsPunct("{"))
    Fail("\"{\" expected");
  Block();
  if (hasCatch) {
    Emit(Op::EndTry);
    // The depth drops before the catch block is compiled, so a break in it no longer counts the
    // catch part but still counts an enclosing finally.
    --fFn->tryDepth;
    size_t over = Emit(Op::Jmp);
    PatchHere(catchTry);
    Next(); // catch
    OpenScope();
    if (Accept("(")) {
      // A type in front of the name is accepted but has no effect: the variable is a Variant that
      // receives the value of the EXCEPTIONMESSAGE global.
      if (IsTypeName(Peek()) && Peek(1).kind == Tok::Ident)
        Next();
      std::string upper = UpperName(ExpectIdent());
      uint32_t slot = DeclareLocal(upper, TypeKind::Variant);
      Emit(Op::GetGlobal, slot, GlobalRef("EXCEPTIONMESSAGE"));
      Expect(")");
    }
    if (!IsPunct("{"))
      Fail("\"{\" expected");
    Block();
    CloseScope();
    PatchHere(over);
  }
  if (hasFinally) {
    // The normal path, from the block or from the catch, enters through this instruction, while an
    // exception enters at the position patched below. Both then run the same copy of the finally
    // code up to EndFinally.
    Emit(Op::EnterFinally);
    --fFn->tryDepth;
    PatchHere(finallyTry);
    if (Peek().upper != "FINALLY")
      Fail("\"finally\" expected");
    Next();
    if (!IsPunct("{"))
      Fail("\"{\" expected");
    Block();
    Emit(Op::EndFinally);
  }
}

bool Compiler::TryIncrementStatement() {
  bool prefix = IsPunct("++") || IsPunct("--");
  size_t nameAt = prefix ? 1 : 0;
  const Token& name = Peek(nameAt);
  if (name.kind != Tok::Ident)
    return false;
  const bool isInc = (prefix ? Peek().text : Peek(1).text) == "++";
  if (!prefix && !(IsPunct("++", 1) || IsPunct("--", 1)))
    return false;
  // Both forms are two tokens long, so the third decides. A ";", ")" or "," means that the result
  // is not used, so the old value need not be kept. A return of false has consumed nothing, and
  // the caller can parse the same tokens as an expression.
  const Token& after = Peek(2);
  if (!(after.kind == Tok::Punct && (after.text == ";" || after.text == ")" || after.text == ",")))
    return false;
  const Local* local = FindLocal(name.upper);
  if (!local)
    return false;
  fPos += 2;
  // An Int local is changed by one instruction, with -1 stored as its unsigned bit pattern. This
  // is also the form that ForStatement looks for when it fuses step and test.
  if (local->kind == TypeKind::Int) {
    Emit(Op::AddIK, local->slot, local->slot, static_cast<uint32_t>(isInc ? 1 : -1));
    return true;
  }
  uint32_t one = AllocTemp();
  Emit(Op::LoadInt, one, 1);
  Emit(isInc ? Op::Add : Op::Sub, local->slot, local->slot, one);
  // The generic Add or Sub may produce a value of another kind, so a local with a declared type is
  // converted back to it.
  if (local->kind != TypeKind::Variant)
    Emit(Op::Conv, local->slot, static_cast<uint32_t>(local->kind));
  return true;
}

void Compiler::ExpressionStatement() {
  if (!TryIncrementStatement() && !AppendChainAssignment()) {
    // A member read on its own is a call: self.execute; reaper.Update;
    Expr e = Expression();
    // Without this the expression would only describe the member and no instruction to read it
    // would be emitted.
    if (e.k == Expr::K::Member || e.k == Expr::K::MemberIdx || e.k == Expr::K::Index)
      Materialize(e);
  }
  Expect(";");
  EndStatement();
}

} // namespace qev::ext::script
