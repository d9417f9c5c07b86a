// Reads the Pascal-style declaration headers with which hosts declare their functions and methods:
// any keyword case, const/var groups, defaults that are literals or constant names, array types.
#include "extension/script/library.h"

#include <cctype>

namespace qev::ext::script {

// Names are ASCII; the letters of other scripts (and the bytes of their UTF-8 forms) stay as they
// are whatever the process's locale says.
std::string UpperName(std::string_view name) {
  // Folding a letter subtracts 32, the distance between the cases in ASCII: 'a' is 97 and 'A' is
  // 65.
  std::string out(name);
  for (char& c : out)
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 32);
  return out;
}

namespace {

// Digits count at any position, so a word such as "2x" passes as a name; a dot does not, so a
// dotted name ends at the dot.
bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// True when `name` is `upper` in any letter case.
bool NameIs(std::string_view name, std::string_view upper) {
  // Only `name` is folded, so `upper` must be passed in upper case. Equal lengths are also what
  // keeps upper[i] in range in the loop.
  if (name.size() != upper.size())
    return false;
  for (size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 32);
    if (c != upper[i])
      return false;
  }
  return true;
}

} // namespace

// Searches the table in any letter case. A name it does not hold, such as a class name, gives
// Variant, exactly as VARIANT itself does, so the result alone cannot tell an unknown type from a
// declared variant.
TypeKind BuiltinTypeKind(std::string_view typeName) {
  struct Entry {
    std::string_view name;
    TypeKind kind;
  };
  static constexpr Entry Table[] = {
      {"INT", TypeKind::Int},           {"INTEGER", TypeKind::Int},
      {"LONGINT", TypeKind::Int},       {"CARDINAL", TypeKind::Int},
      {"BYTE", TypeKind::Int},          {"WORD", TypeKind::Int},
      {"INT64", TypeKind::Int},         {"SHORTINT", TypeKind::Int},
      {"SMALLINT", TypeKind::Int},      {"LONGWORD", TypeKind::Int},
      {"LONG", TypeKind::Int},          {"DOUBLE", TypeKind::Double},
      {"EXTENDED", TypeKind::Double},   {"REAL", TypeKind::Double},
      {"SINGLE", TypeKind::Double},     {"FLOAT", TypeKind::Double},
      {"CURRENCY", TypeKind::Double},   {"TDATE", TypeKind::Double},
      {"TTIME", TypeKind::Double},      {"TDATETIME", TypeKind::Double},
      {"BOOL", TypeKind::Bool},         {"BOOLEAN", TypeKind::Bool},
      {"STRING", TypeKind::String},     {"CHAR", TypeKind::String},
      {"WIDESTRING", TypeKind::String}, {"ANSISTRING", TypeKind::String},
      {"VARIANT", TypeKind::Variant},   {"POINTER", TypeKind::Variant},
      {"ARRAY", TypeKind::Array},
  };
  for (const Entry& e : Table)
    if (NameIs(typeName, e.name))
      return e.kind;
  return TypeKind::Variant;
}

namespace {

// Names that hosts may write in their declarations but that scripts cannot name as types: a
// window handle and the plain integer of some host headers both cross as integers.
TypeKind DeclarationOnlyTypeKind(std::string_view typeName) {
  return NameIs(typeName, "TINT") || NameIs(typeName, "THANDLE") ? TypeKind::Int
                                                                 : TypeKind::Variant;
}

// A cursor over the declaration text with no token list behind it. Each reader skips white space
// before it looks, so `pos` may rest on a space between calls. Words are views into `text`.
struct DeclLexer {
  std::string_view text;
  size_t pos = 0;

  void SkipSpace() {
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos])))
      ++pos;
  }
  bool AtEnd() {
    SkipSpace();
    return pos >= text.size();
  }
  // Gives '\0' at the end of the text. It also leaves `pos` on the character it returns, which
  // ReadDefault needs when it then steps over a quote or marks the start of a number.
  char Peek() {
    SkipSpace();
    return pos < text.size() ? text[pos] : '\0';
  }
  bool Accept(char c) {
    if (Peek() != c)
      return false;
    ++pos;
    return true;
  }
  // An empty result means that the next character cannot be part of a name; the callers turn that
  // into their errors.
  std::string_view Word() {
    SkipSpace();
    size_t start = pos;
    while (pos < text.size() && (IsNameChar(text[pos])))
      ++pos;
    return text.substr(start, pos - start);
  }
  // Compares a whole word, so a parameter called Variable is not taken for VAR. On a mismatch the
  // position goes back, and the word can be read again as a name.
  bool AcceptWord(const char* upper) {
    size_t save = pos;
    if (NameIs(Word(), upper))
      return true;
    pos = save;
    return false;
  }
};

bool ReadType(DeclLexer& lx, std::string& type, TypeKind& kind) {
  std::string_view word = lx.Word();
  if (word.empty())
    return false;
  if (NameIs(word, "ARRAY")) {
    type = "array";
    kind = TypeKind::Array;
    // The element type is kept only in the text, as it was written: "ARRAY OF Integer" gives the
    // type "array of Integer" with the kind Array.
    if (lx.AcceptWord("OF")) {
      std::string_view element = lx.Word();
      if (element.empty())
        return false;
      type = "array of " + std::string(element);
    }
    return true;
  }
  type = word;
  kind = BuiltinTypeKind(word);
  // Variant may mean that the table lacks the name, so the names reserved for declarations get a
  // second look; for others the kind stays Variant.
  if (kind == TypeKind::Variant)
    kind = DeclarationOnlyTypeKind(word);
  return true;
}

bool ReadDefault(DeclLexer& lx, ParamDef& p) {
  p.hasDefault = true;
  char c = lx.Peek();
  if (c == '\'' || c == '"') {
    char quote = c;
    ++lx.pos;
    std::string s;
    for (;;) {
      if (lx.pos >= lx.text.size())
        return false;
      char ch = lx.text[lx.pos++];
      if (ch == quote) {
        // A doubled quote stands for one: 'it''s' gives it's. The other kind of quote needs no
        // doubling, and text that ends before the closing quote is malformed.
        if (lx.pos < lx.text.size() && lx.text[lx.pos] == quote) {
          s += quote;
          ++lx.pos;
          continue;
        }
        break;
      }
      s += ch;
    }
    p.defaultValue.kind = Literal::Kind::String;
    p.defaultValue.s = std::move(s);
    return true;
  }
  // The scan is loose, taking letters, digits and dots after the first character, so that "$1F" or
  // "-1.5" reaches ParseNumber whole; ParseNumber decides whether it is a number.
  if (c == '-' || c == '+' || std::isdigit(static_cast<unsigned char>(c)) || c == '$') {
    size_t start = lx.pos;
    ++lx.pos;
    while (lx.pos < lx.text.size() &&
           (std::isalnum(static_cast<unsigned char>(lx.text[lx.pos])) || lx.text[lx.pos] == '.'))
      ++lx.pos;
    Value n;
    if (!ParseNumber(lx.text.substr(start, lx.pos - start), n))
      return false;
    p.defaultValue = Literal::FromValue(n);
    return true;
  }
  std::string_view word = lx.Word();
  if (word.empty())
    return false;
  // NIL becomes the integer 0 while NULL becomes a null literal. Another word is taken as a
  // constant's name and kept in upper case, without a check here that it exists.
  std::string upper = UpperName(word);
  if (upper == "TRUE" || upper == "FALSE") {
    p.defaultValue.kind = Literal::Kind::Bool;
    p.defaultValue.i = upper == "TRUE";
  } else if (upper == "NIL") {
    p.defaultValue.kind = Literal::Kind::Int;
    p.defaultValue.i = 0;
  } else if (upper == "NULL") {
    p.defaultValue.kind = Literal::Kind::Null;
  } else {
    p.defaultName = upper;
  }
  return true;
}

// Entered with the "(" already taken, and returns true only once the ")" is taken too.
bool ReadParams(DeclLexer& lx, Signature& sig, std::string& error) {
  if (lx.Accept(')'))
    return true;
  for (;;) {
    // VAR and OUT both mean by reference; CONST is read and leaves no trace in the parameter.
    bool byRef = false;
    if (lx.AcceptWord("VAR") || lx.AcceptWord("OUT"))
      byRef = true;
    else
      lx.AcceptWord("CONST");
    std::vector<std::string> names;
    do {
      std::string name(lx.Word());
      if (name.empty()) {
        error = "parameter name expected";
        return false;
      }
      names.push_back(name);
    } while (lx.Accept(','));
    // One prototype serves the whole group: "A, B: Integer = 1" yields two parameters that share
    // the type and the default and differ only in name.
    ParamDef proto;
    proto.byRef = byRef;
    proto.typeName = "Variant";
    if (lx.Accept(':') && !ReadType(lx, proto.typeName, proto.kind)) {
      error = "parameter type expected";
      return false;
    }
    if (lx.Accept('=') && !ReadDefault(lx, proto)) {
      error = "malformed default value";
      return false;
    }
    for (std::string& name : names) {
      ParamDef p = proto;
      p.name = std::move(name);
      sig.params.push_back(std::move(p));
    }
    // A ";" directly before the ")" is accepted, so a list may end with a separator.
    if (lx.Accept(';')) {
      if (lx.Accept(')'))
        return true;
      continue;
    }
    if (lx.Accept(')'))
      return true;
    error = "\";\" or \")\" expected in parameter list";
    return false;
  }
}

} // namespace

// On failure `out` may be partly filled, so callers must go by the result. "function Max(A, B:
// Integer): Integer;" gives two Int parameters, paramKinds {Int, Int} and the result kind Int.
bool ParseDeclaration(std::string_view text, Signature& out, std::string& error) {
  DeclLexer lx{text};
  out = Signature{};
  std::string kind = UpperName(lx.Word());
  if (kind == "FUNCTION")
    out.isFunction = true;
  else if (kind == "CONSTRUCTOR")
    out.isConstructor = out.isFunction = true;
  else if (kind != "PROCEDURE") {
    error = "declaration must start with function, procedure or constructor";
    return false;
  }
  out.name = lx.Word();
  if (out.name.empty()) {
    error = "name expected";
    return false;
  }
  if (lx.Accept('(') && !ReadParams(lx, out, error))
    return false;
  bool typed = false;
  for (const ParamDef& p : out.params) {
    out.hasVarParams = out.hasVarParams || p.byRef;
    typed = typed || (p.kind != TypeKind::Variant && p.kind != TypeKind::Object);
  }
  // paramKinds stays empty when the parameters are all variants or objects. Otherwise it gets an
  // entry for each, so its indexes match `params`: (A: Variant; B: Integer) gives {Variant, Int}.
  if (typed)
    for (const ParamDef& p : out.params)
      out.paramKinds.push_back(p.kind);
  // A result type makes a function even of a header that began with "procedure", and on a
  // constructor it takes the place of the default Object kind.
  if (lx.Accept(':')) {
    if (!ReadType(lx, out.resultType, out.resultKind)) {
      error = "result type expected";
      return false;
    }
    out.isFunction = true;
  } else if (out.isConstructor) {
    out.resultKind = TypeKind::Object;
  }
  lx.Accept(';');
  if (!lx.AtEnd()) {
    error = "unexpected text after declaration";
    return false;
  }
  return true;
}

} // namespace qev::ext::script
