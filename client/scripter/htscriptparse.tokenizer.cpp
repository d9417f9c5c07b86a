// Tokens of the client's script language.
#include "client/scripter/htscriptparse.tokenizer.h"

#include "client/scripter/htscriptparse.errors.h"
#include "client/scripter/htscriptparse.units.h"
#include "client/scripter/htscriptparse.values.h"
#include "common/asciicase.h"

#include <cstdint>
#include <iterator>

namespace qev::client {

namespace {

// The side covers "0" to "z" inclusive: 122 - 48 + 1 = 75. FindReservedWord turns away characters
// outside that range before it computes a cell.
constexpr int GridSide = 75; // characters "0" (48) to "z" (122)

// The reserved words in table order.
constexpr TReservedRec Words[] = {
    {u"array", rtNone, ttVarType},
    {u"break", rtBreak, ttReserved},
    {u"class", rtClass, ttReserved},
    {u"else", rtElse, ttReserved},
    {u"function", rtFunc, ttReserved},
    {u"object", rtObject, ttReserved},
    {u"if", rtIf, ttReserved},
    {u"then", rtThen, ttReserved},
    {u"do", rtDo, ttReserved},
    {u"for", rtFor, ttReserved},
    {u"to", rtTo, ttReserved},
    {u"downto", rtDownto, ttReserved},
    {u"case", rtCase, ttReserved},
    {u"of", rtOf, ttReserved},
    {u"begin", rtBegin, ttReserved},
    {u"end", rtEnd, ttReserved},
    {u"var", rtVar, ttReserved},
    {u"external", rtExternal, ttReserved},
    {u"procedure", rtProc, ttReserved},
    {u"continue", rtContinue, ttReserved},
    {u"exit", rtExit, ttReserved},
    {u"try", rtTry, ttReserved},
    {u"except", rtExcept, ttReserved},
    {u"on", rtOn, ttReserved},
    {u"constructor", rtConstructor, ttReserved},
    {u"destructor", rtDestructor, ttReserved},
    {u"finally", rtFinally, ttReserved},
    {u"uses", rtUses, ttReserved},
    {u"const", rtConst, ttReserved},
    {u"unit", rtUnit, ttReserved},
    {u"program", rtProgram, ttReserved},
    {u"interface", rtInterface, ttReserved},
    {u"implementation", rtImplementation, ttReserved},
    {u"initialization", rtInitialization, ttReserved},
    {u"raise", rtRaise, ttReserved},
    {u"abstract", rtAbstract, ttReserved},
    {u"overload", rtOverload, ttReserved},
    {u"override", rtOverride, ttReserved},
    {u"private", rtPrivate, ttReserved},
    {u"protected", rtProtected, ttReserved},
    {u"public", rtPublic, ttReserved},
    {u"published", rtPublished, ttReserved},
    {u"packed", rtPacked, ttReserved},
    {u"static", rtStatic, ttReserved},
    {u"record", rtRecord, ttReserved},
    {u"type", rtType, ttReserved},
    {u"property", rtProperty, ttReserved},
    {u"parallel", rtParallel, ttReserved},
    {u"repeat", rtRepeat, ttReserved},
    {u"until", rtUntil, ttReserved},
    {u"virtual", rtVirtual, ttReserved},
    {u"while", rtWhile, ttReserved},
    {u"integer", rtNone, ttVarType},
    {u"int64", rtNone, ttVarType},
    {u"cardinal", rtNone, ttVarType},
    {u"string", rtNone, ttVarType},
    {u"widestring", rtNone, ttVarType},
    {u"ansistring", rtNone, ttVarType},
    {u"rawbytestring", rtNone, ttVarType},
    {u"tbytes", rtNone, ttVarType},
    {u"word", rtNone, ttVarType},
    {u"char", rtNone, ttVarType},
    {u"pchar", rtNone, ttVarType},
    {u"boolean", rtNone, ttVarType},
    {u"byte", rtNone, ttVarType},
    {u"tdatetime", rtNone, ttVarType},
    {u"double", rtNone, ttVarType},
    {u"extended", rtNone, ttVarType},
    {u"set", rtNone, ttVarType},
    {u"true", rtNone, ttBoolValue},
    {u"false", rtNone, ttBoolValue},
    {u"and", rtNone, ttBoolOp},
    {u"or", rtNone, ttBoolOp},
    {u"not", rtNone, ttBoolOp},
    {u"div", rtNone, ttOperation},
    {u"mod", rtNone, ttOperation},
    {u"shl", rtNone, ttOperation},
    {u"shr", rtNone, ttOperation},
    {u"xor", rtNone, ttOperation},
    {u"is", rtNone, ttOperation},
    {u"in", rtNone, ttOperation},
    {u"longint", rtNone, ttVarType},
    {u"operator", rtFunc, ttReserved},
    {u"inline", rtNone, ttReserved},
};
constexpr int WordCount = static_cast<int>(std::size(Words));

// The words by the cell of their first two characters: cell c's words are ByCell[First[c]] to
// ByCell[First[c + 1] - 1], in table order. Made by the compiler: the grid costs nothing at start.
struct TReservedGrid {
  // Indexes into Words, grouped by cell. One byte per index and per running total limits the table
  // to 255 words; a longer one needs a wider type in both arrays and in MakeGrid.
  uint8_t ByCell[WordCount]{};
  // One entry more than there are cells, so the last cell also has an end to read at First[c + 1].
  uint8_t First[GridSide * GridSide + 1]{};
};

// Needs at least two characters, both from "0" to "z", or the result falls outside the grid. For
// "if": (105 - 48) * 75 + (102 - 48) = 4329.
constexpr int CellOf(std::u16string_view name) {
  return (name[0] - 48) * GridSide + (name[1] - 48);
}

// A counting sort in three passes: count the words of each cell, add the counts up into start
// positions, then place the indexes. Words must be spelled in lower case here, because
// ReadIdentifier looks up the lowered name.
constexpr TReservedGrid MakeGrid() {
  TReservedGrid grid;
  // Each count goes one entry past its cell, so the running sum below leaves in First[c] the
  // number of words before cell c, which is where c starts.
  for (const TReservedRec& w : Words)
    ++grid.First[CellOf(w.Name) + 1];
  for (int c = 1; c <= GridSide * GridSide; ++c)
    grid.First[c] = static_cast<uint8_t>(grid.First[c] + grid.First[c - 1]);
  // A moving copy of the starts, so that First itself stays intact while the words are placed.
  uint8_t next[GridSide * GridSide]{};
  for (int c = 0; c < GridSide * GridSide; ++c)
    next[c] = grid.First[c];
  // Walking the table in order keeps that order within a cell. The fullest example is "in" (cell
  // 4337), which holds interface, initialization, integer, int64, in and inline.
  for (int k = 0; k < WordCount; ++k)
    grid.ByCell[next[CellOf(Words[k].Name)]++] = static_cast<uint8_t>(k);
  return grid;
}

constexpr TReservedGrid Grid = MakeGrid();

// Every character from 0x80 up counts as part of a name, so names may use letters of other
// alphabets without a table of them.
bool IsIdentChar(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
         c == u'_' || c >= 0x80;
}

bool IsDigit(char16_t c) {
  return c >= u'0' && c <= u'9';
}

// The -1 for a character that is no hex digit is what ends the digit loops of ReadHex and
// ReadCharCodes.
int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9')
    return c - u'0';
  if (c >= u'a' && c <= u'f')
    return c - u'a' + 10;
  if (c >= u'A' && c <= u'F')
    return c - u'A' + 10;
  return -1;
}

std::u16string NumberText(int64_t n) {
  std::string s = std::to_string(n);
  return std::u16string(s.begin(), s.end());
}

} // namespace

std::span<const TReservedRec> ReservedWords() {
  return Words;
}

// Compares exactly, so the name has to be in lower case already. Only the words of one cell are
// compared, and an empty cell, such as that of a name starting with "_", costs no comparison at
// all. Returns nullptr for a name shorter than two characters.
const TReservedRec* FindReservedWord(std::u16string_view name) {
  if (name.size() < 2 || name[0] < u'0' || name[0] > u'z' || name[1] < u'0' || name[1] > u'z')
    return nullptr;
  const int cell = CellOf(name);
  for (int k = Grid.First[cell]; k < Grid.First[cell + 1]; ++k)
    if (Words[Grid.ByCell[k]].Name == name)
      return &Words[Grid.ByCell[k]];
  return nullptr;
}

TScriptTokenizer::TScriptTokenizer(std::u16string text, THtScriptParser* parser)
    : TScriptTokenizer(std::make_shared<const std::u16string>(std::move(text)), parser) {}

// fText is bound to the string that fOwned keeps alive, not to the parameter, which has been moved
// from by then. fOwned must therefore be initialized first.
TScriptTokenizer::TScriptTokenizer(std::shared_ptr<const std::u16string> text,
                                   THtScriptParser* parser)
    : fOwned(std::move(text)), fText(*fOwned), fParser(parser) {
  // A leading byte order mark is stepped over, or it would start an identifier, being above 0x80.
  if (!fText.empty() && fText[0] == 0xFEFF)
    fPos = 1;
}

// levelsUp is zero for the innermost scope and negative for those around it: with rtClass,
// rtBracket on the stack, -1 gives index 2 - 1 - 1 = 0, rtClass. Outside the stack the answer is
// rtUnit, so callers need no check for an empty stack.
TReservedType TScriptTokenizer::GetScope(int levelsUp) const {
  int index = static_cast<int>(fScopes.size()) - 1 + levelsUp;
  if (index < 0 || index >= static_cast<int>(fScopes.size()))
    return rtUnit;
  return fScopes[index];
}

// Replaces the first "%s" only, and a "%s" inside the argument stays as it is. A format without
// one comes back unchanged.
std::u16string TScriptTokenizer::Format(std::u16string format, const std::u16string& argument) {
  auto at = format.find(u"%s");
  if (at != std::u16string::npos)
    format.replace(at, 2, argument);
  return format;
}

// Returns only if OnError accepts the message; otherwise it throws. A caller must therefore be
// able to carry on after it, as NextToken does by skipping a character. Line counts from zero: the
// text shows Line + 1, while the exception carries the raw value. A negative position means the
// current scan position.
void TScriptTokenizer::ErrorFmt(const std::u16string& message, int position) {
  std::u16string text = message + u" at line " + NumberText(Line + 1);
  if (ScriptUnit && ScriptUnit->ScriptUnitName() != u"Program")
    text += u" unit " + ScriptUnit->ScriptUnitName();
  if (OnError && OnError(text))
    return;
  auto error = std::make_shared<EHtScriptException>(text);
  error->Sender = fParser;
  error->SourcePos = position >= 0 ? position : ScanPos();
  error->Line = Line;
  if (ScriptUnit) {
    error->ScriptUnit = ScriptUnit->ScriptUnitName();
    error->LastLineText = ScriptUnit->GetLine(Line);
  }
  throw ScriptException(std::move(error));
}

// Never returns, unlike ErrorFmt, so code after a call may rely on the failed condition not
// holding. If OnError took the message, the exception thrown here carries the bare text without
// line or unit.
void TScriptTokenizer::Error(const std::u16string& message) {
  ErrorFmt(message, -1);
  // A tolerant engine took the message, but the caller cannot go on from here.
  throw ScriptException(std::make_shared<EHtScriptException>(message));
}

void TScriptTokenizer::TokenError(const std::u16string& format) {
  Error(Format(format, Token.OriginalName));
}

// On false the token still holds the last piece read, possibly a blank or comment, so callers must
// look at the result or at Empty before using it.
bool TScriptTokenizer::NextNonSpace() {
  do {
    if (!NextToken())
      return false;
  } while (Token.TokenType == ttComment || Token.TokenType == ttSpace);
  return true;
}

// Reads one token, choosing the reader by its first character and at most one more. Until the end
// of the call LastTokenType and LastReservedType describe the previous token that was neither
// blank nor comment; the sign rule, UpdateScopes and AfterDelimiter all depend on that. A zero
// character ends the text just as its real end does.
bool TScriptTokenizer::NextToken() {
  if (fPos >= fText.size() || fText[fPos] == 0) {
    Empty = true;
    return false;
  }
  if (Token.TokenType != ttSpace)
    LastToken = {Token.TokenType, Token.StartPos, Token.EndPos};
  Token.StartPos = ScanPos();
  Token.Line = Line;
  Token.ReservedType = rtNone;
  Token.Name.clear();
  Token.OriginalName.clear();
  Token.AsInt64 = 0;
  Token.AsNumber = 0;
  const size_t start = fPos;
  char16_t c = fText[fPos];
  char16_t next = At(fPos + 1);
  // The token's texts are appended to their cleared buffers, which every token reuses.
  auto single = [&](TScriptTokenType type, std::u16string_view name) {
    // Consumes one character however long the name is.
    Token.TokenType = type;
    Token.Name.append(name);
    ++fPos;
  };
  switch (c) {
  case u'\t':
  case u'\n':
  case u'\r':
  case u' ':
  case 0xA0:
    ReadBlanks();
    break;
  case u'#':
    ReadCharCodes();
    break;
  case u'$':
    // Only the "$" of "$(" is consumed: the "(" becomes the next token and opens its bracket scope
    // there. OriginalName is set by hand because the fallback at the end of this method leaves out
    // ttFunc.
    if (next == u'(') {
      single(ttFunc, u"jquery");
      Token.OriginalName = u"$";
    } else {
      ReadHex();
    }
    break;
  case u'%':
    ReadBinary();
    break;
  case u'&':
    // "&" before a name makes it a plain identifier even when it is spelled like a reserved word;
    // ReadIdentifier strips the sign.
    if (next != 0 && IsIdentChar(next))
      ReadIdentifier(true);
    else
      single(ttOperation, u"&");
    break;
  case u'\'':
    ReadString();
    break;
  case u'(':
    if (next == u'*') {
      ReadComment();
    } else {
      single(ttBracket, u"(");
      // The open bracket is kept as a scope so that "var" and "const" in a parameter list are not
      // taken for the start of a declaration section.
      Push(rtBracket);
    }
    break;
  case u')':
    single(ttCloseBr, u")");
    PopBracket();
    break;
  case u'*':
  case u'+':
  case u'-':
    // The operator goes into Name, so "+=" can be told from ":=", whose Name stays empty.
    if (next == u'=') {
      Token.TokenType = ttAssign;
      Token.Name.push_back(c);
      fPos += 2;
    } else if (c != u'*' && (IsDigit(next) || next == u'.') &&
               (LastTokenType == ttParamdiv || LastTokenType == ttAssign ||
                LastTokenType == ttOperation || LastTokenType == ttBool ||
                LastTokenType == ttBoolOp || LastTokenType == ttBracket ||
                LastTokenType == ttSquare)) {
      // The sign belongs to the number only where no left operand can stand before it: "a := -1"
      // gives one ttInt of -1, while "a-1" gives a name, an operation and 1.
      ReadNumber();
    } else {
      single(ttOperation, std::u16string_view(&c, 1));
    }
    break;
  case u',':
    single(ttParamdiv, u"");
    break;
  case u'.':
    if (IsDigit(next)) {
      ReadNumber();
    } else if (next == u'.') {
      Token.TokenType = ttRange;
      Token.Name.append(u"..");
      fPos += 2;
    } else {
      single(ttMethod, u".");
    }
    break;
  case u'/':
    if (next == u'/')
      ReadComment();
    else
      single(ttOperation, u"/");
    break;
  case u':':
    if (next == u'=') {
      Token.TokenType = ttAssign;
      fPos += 2;
    } else {
      single(ttTypePref, u":");
    }
    break;
  case u';':
    single(ttDelimiter, u";");
    // Token is already the ";" here, but LastTokenType and LastReservedType still describe what
    // came before it, which is what AfterDelimiter judges by.
    AfterDelimiter();
    break;
  case u'<':
  case u'=':
  case u'>':
    ReadComparison();
    break;
  case u'@':
    single(ttAddress, u"@");
    break;
  case u'[':
    single(ttSquare, u"[");
    Token.OriginalName = u"[";
    Push(rtBracket);
    break;
  case u']':
    single(ttCloseSquare, u"]");
    PopBracket();
    break;
  case u'^':
    single(ttRef, u"^");
    break;
  case u'{':
    ReadComment();
    break;
  default:
    if (IsDigit(c)) {
      ReadNumber();
    } else if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c >= 0x80) {
      ReadIdentifier(false);
    } else {
      Token.OriginalName.push_back(c);
      ErrorFmt(Format(u"Unexpected symbol %s", Token.OriginalName), -1);
      // The engine took the error: the character is skipped as if it were a blank.
      single(ttSpace, std::u16string_view(&c, 1));
    }
    break;
  }
  // Gives the remaining tokens their source text. A string literal thus keeps its quotes here,
  // while Name holds the decoded value.
  if (Token.OriginalName.empty() && Token.TokenType != ttVar && Token.TokenType != ttFunc)
    Token.OriginalName.append(fText.substr(start, fPos - start));
  // EndPos is inclusive. The generic marks of ReadComparison consume nothing, so they end one
  // position before they start.
  Token.EndPos = ScanPos() - 1;
  // Blanks and comments leave the Last fields alone, so a comment between two tokens does not
  // change how the second one is read.
  if (Token.TokenType != ttComment && Token.TokenType != ttSpace) {
    LastTokenType = Token.TokenType;
    LastReservedType = Token.ReservedType;
  }
  return true;
}

void TScriptTokenizer::ReadBlanks() {
  Token.TokenType = ttSpace;
  const size_t start = fPos;
  while (fPos < fText.size()) {
    char16_t c = fText[fPos];
    if (!((c >= 1 && c <= 0x20) || c == 0xA0))
      break;
    // "\r\n" counts as one line: the "\n" is stepped over together with its "\r". Either character
    // alone also counts as one.
    if (c == u'\r') {
      ++Line;
      if (At(fPos + 1) == u'\n')
        ++fPos;
    } else if (c == u'\n') {
      ++Line;
    }
    ++fPos;
  }
  Token.Name.append(fText.substr(start, fPos - start));
}

void TScriptTokenizer::ReadComment() {
  Token.TokenType = ttComment;
  const size_t start = fPos;
  std::u16string_view closer;
  if (fText[fPos] == u'{') {
    closer = u"}";
    ++fPos;
  } else if (fText[fPos] == u'(' && At(fPos + 1) == u'*') {
    closer = u"*)";
    ++fPos; // the "*" of the opener may also close: "(*)" is a whole comment
  } else if (fText[fPos] == u'/' && At(fPos + 1) == u'/') {
    // Stops in front of the line break, which ReadBlanks then reads and counts.
    while (fPos < fText.size() && fText[fPos] != u'\n' && fText[fPos] != u'\r')
      ++fPos;
    Token.Name.append(fText.substr(start, fPos - start));
    return;
  } else {
    Error(u"Wrong comment start");
  }
  // An unclosed comment runs to the end of the text: the language defines it so.
  size_t end = fText.find(closer, fPos);
  size_t stop = end == std::u16string::npos ? fText.size() : end + closer.size();
  for (size_t i = fPos; i < stop; ++i)
    if (fText[i] == u'\n')
      ++Line;
  fPos = stop;
  Token.Name.append(fText.substr(start, fPos - start));
}

// A literal may run over several lines. A doubled quote stands for one: 'it''s' gives the value
// it's.
void TScriptTokenizer::ReadString() {
  Token.TokenType = ttStr;
  const int startLine = Line;
  ++fPos;
  std::u16string value;
  for (;;) {
    if (fPos >= fText.size() || fText[fPos] == 0) {
      // Reading may have moved on many lines by now, so the error is reported at the line of the
      // opening quote.
      Line = startLine;
      Error(u"Unterminated string");
    }
    char16_t c = fText[fPos];
    if (c == u'\'') {
      if (At(fPos + 1) == u'\'') {
        value.push_back(u'\'');
        fPos += 2;
        continue;
      }
      ++fPos;
      break;
    }
    if (c == u'\n')
      ++Line;
    value.push_back(c);
    ++fPos;
  }
  Token.Name = std::move(value);
}

// Adjacent codes form one string: #13#10 is a single token of two characters, and #$41 is "A".
// Quoted text that follows starts a token of its own.
void TScriptTokenizer::ReadCharCodes() {
  Token.TokenType = ttStr;
  std::u16string value;
  while (At(fPos) == u'#') {
    ++fPos;
    uint64_t code = 0;
    bool big = false;
    if (At(fPos) == u'$') {
      ++fPos;
      for (int d; (d = HexValue(At(fPos))) >= 0; ++fPos) {
        code = code * 16 + static_cast<uint64_t>(d);
        // The flag stays set once raised, because further digits may wrap the 64-bit code back to
        // a small value.
        big = big || code > 65535;
      }
    } else {
      for (; IsDigit(At(fPos)); ++fPos) {
        code = code * 10 + (At(fPos) - u'0');
        big = big || code > 65535;
      }
    }
    if (big) {
      std::string digits = code > 0x7fffffff ? std::to_string(code) : std::to_string(code);
      ErrorFmt(u"Char index (" + std::u16string(digits.begin(), digits.end()) +
                   u") out of range (#0..#65535)",
               -1);
      // If OnError took the message, a zero character takes the place of the code and reading goes
      // on.
      code = 0;
    }
    value.push_back(static_cast<char16_t>(code));
  }
  Token.Name = std::move(value);
}

void TScriptTokenizer::ReadHex() {
  Token.TokenType = ttInt;
  ++fPos;
  // Collected unsigned, so a literal that uses all 64 bits is allowed: $FFFFFFFFFFFFFFFF becomes
  // -1.
  uint64_t value = 0;
  for (int d; (d = HexValue(At(fPos))) >= 0; ++fPos)
    value = value * 16 + static_cast<uint64_t>(d);
  Token.AsInt64 = static_cast<int64_t>(value);
}

// The digits are shifted in from the left: %101 goes through 1 and 2 to 5.
void TScriptTokenizer::ReadBinary() {
  Token.TokenType = ttInt;
  ++fPos;
  uint64_t value = 0;
  for (; At(fPos) == u'0' || At(fPos) == u'1'; ++fPos)
    value = value * 2 + (At(fPos) - u'0');
  Token.AsInt64 = static_cast<int64_t>(value);
}

// Yields ttInt with AsInt64 or ttNum with AsNumber. The sign is kept apart and applied at the end,
// so the text handed to the conversion has none.
void TScriptTokenizer::ReadNumber() {
  bool negative = false;
  if (At(fPos) == u'+' || At(fPos) == u'-') {
    negative = At(fPos) == u'-';
    ++fPos;
  }
  // The literal's text goes whole to the one decimal conversion, so it is the nearest double.
  std::string text;
  uint64_t integer = 0;
  bool isFloat = false;
  for (; IsDigit(At(fPos)); ++fPos) {
    const int d = At(fPos) - u'0';
    text.push_back(static_cast<char>(At(fPos)));
    // Tests integer * 10 + d > INT64_MAX without computing it. After 922337203685477580 a digit 7
    // still fits, while 8 makes the literal a float. The sign plays no part, so
    // -9223372036854775808 is a float too.
    if (integer > (uint64_t{INT64_MAX} - static_cast<uint64_t>(d)) / 10)
      isFloat = true; // past 64 bits the value goes on as a float
    else
      integer = integer * 10 + static_cast<uint64_t>(d);
  }
  // The second dot is checked so that "1..5" reads as 1, the range token and 5, not as a fraction.
  if (At(fPos) == u'.' && At(fPos + 1) != u'.') {
    isFloat = true;
    text.push_back('.');
    for (++fPos; IsDigit(At(fPos)); ++fPos)
      text.push_back(static_cast<char>(At(fPos)));
  }
  // An "e" followed by neither digit nor sign is left for the next token.
  if ((At(fPos) == u'e' || At(fPos) == u'E') &&
      (IsDigit(At(fPos + 1)) || At(fPos + 1) == u'+' || At(fPos + 1) == u'-')) {
    isFloat = true;
    const size_t start = text.size();
    text.push_back('e');
    if (At(++fPos) == u'+' || At(fPos) == u'-')
      text.push_back(static_cast<char>(At(fPos++)));
    const size_t digits = text.size();
    for (; IsDigit(At(fPos)); ++fPos)
      text.push_back(static_cast<char>(At(fPos)));
    // The characters of the incomplete exponent stay consumed: "1e+;" gives the float 1, and
    // reading goes on at ";".
    if (text.size() == digits)
      text.resize(start); // a sign without digits scales nothing
  }
  if (isFloat) {
    double value = 0;
    DecimalToDouble(text, value);
    Token.TokenType = ttNum;
    Token.AsNumber = negative ? -value : value;
    return;
  }
  Token.TokenType = ttInt;
  // The overflow test above keeps the magnitude within INT64_MAX, so the negation cannot overflow.
  Token.AsInt64 = negative ? -static_cast<int64_t>(integer) : static_cast<int64_t>(integer);
}

// Reads a name, decides whether it is reserved, a call or a plain name, and updates the scopes for
// a reserved word. With an ampersand, the sign stays in Name during the lookup: it sorts below
// "0", so FindReservedWord finds nothing and "&begin" remains a name.
void TScriptTokenizer::ReadIdentifier(bool ampersand) {
  const size_t start = fPos;
  if (ampersand)
    ++fPos;
  while (fPos < fText.size() && IsIdentChar(fText[fPos]))
    ++fPos;
  // Into the token's own buffers (cleared), which every token reuses.
  const std::u16string_view original = fText.substr(start, fPos - start);
  Token.OriginalName.append(original);
  Token.Name.resize(original.size());
  std::transform(original.begin(), original.end(), Token.Name.begin(),
                 common::LowerAsciiChar<char16_t>);
  Token.TokenType = ttVar;
  // After a "." the word is a member name, so x.end does not close a scope.
  if (LastTokenType != ttMethod) {
    if (const auto* w = FindReservedWord(Token.Name)) {
      Token.TokenType = w->TT;
      Token.ReservedType = w->RT;
    }
  }
  // Only a "(" directly after the name makes it ttFunc; with a blank between them it stays ttVar.
  if (Token.TokenType == ttVar && At(fPos) == u'(')
    Token.TokenType = ttFunc;
  if (ampersand) {
    Token.Name.erase(0, 1);
    Token.OriginalName.erase(0, 1);
  }
  // Names in a uses list and right after a routine keyword take in their dotted parts: "procedure
  // TFoo.Bar(" gives one token TFoo.Bar. Its type was settled before the joining, when a "."
  // followed, so it is ttVar despite the "(".
  bool joinDots = Scope() == rtUses || LastReservedType == rtFunc || LastReservedType == rtProc ||
                  LastReservedType == rtConstructor || LastReservedType == rtDestructor;
  if (joinDots && (Token.TokenType == ttVar || Token.TokenType == ttFunc)) {
    while (At(fPos) == u'.' && At(fPos + 1) != 0 && IsIdentChar(At(fPos + 1)) &&
           !IsDigit(At(fPos + 1))) {
      size_t partStart = fPos;
      ++fPos;
      while (fPos < fText.size() && IsIdentChar(fText[fPos]))
        ++fPos;
      std::u16string part(fText.substr(partStart, fPos - partStart));
      Token.OriginalName += part;
      Token.Name += common::LowerAscii(std::u16string_view(part));
    }
  }
  if (Token.TokenType == ttReserved)
    UpdateScopes();
}

void TScriptTokenizer::ReadComparison() {
  Token.TokenType = ttBool;
  char16_t c = fText[fPos];
  // In "TList<T>" within a type section, the first call returns ttGenericLeft without advancing.
  // The pushed rtGeneric makes this test fail on the second call, which then reads the "<" itself;
  // without the push the same mark would come back forever.
  if (c == u'<' && (Scope() == rtType || (Scope() == rtBracket && GetScope(-1) == rtClass))) {
    Token.TokenType = ttGenericLeft;
    Token.Name.push_back(u'<');
    Push(rtGeneric);
    return; // the "<" is read again as a comparison
  }
  // The closing mark works the same way: Pop removes rtGeneric, so the next call reads the ">" as
  // a comparison.
  if (c == u'>' && Scope() == rtGeneric) {
    Token.TokenType = ttGenericRight;
    Token.Name.push_back(u'>');
    Pop();
    return;
  }
  Token.Name.push_back(c);
  ++fPos;
  if (At(fPos) == u'=' || At(fPos) == u'>') {
    Token.Name.push_back(At(fPos));
    ++fPos;
  }
}

// Scopes left open inside the bracket are dropped along with it. Round and square brackets share
// rtBracket and are not told apart; with no bracket on the stack, the stack ends up empty.
void TScriptTokenizer::PopBracket() {
  while (!fScopes.empty()) {
    TReservedType t = fScopes.back();
    fScopes.pop_back();
    if (t == rtBracket)
      return;
  }
}

void TScriptTokenizer::UpdateScopes() {
  const TReservedType word = Token.ReservedType;
  const TReservedType scope = Scope();
  // These sections have no closing word of their own; the next section or routine heading ends
  // them.
  const bool declScope = scope == rtConst || scope == rtVar || scope == rtType;
  switch (word) {
  case rtClass:
  case rtObject:
  case rtRecord:
    // Only "= class" or "packed record" and the like open a body; "class" in front of a method
    // does not.
    if ((LastTokenType == ttBool || LastReservedType == rtPacked) && scope != word)
      Push(word);
    break;
  // "try" opens nothing itself: its except or finally does, and so the single "end" closes a
  // single scope.
  case rtBegin:
  case rtExcept:
  case rtFinally:
    Push(word);
    break;
  case rtCase:
    // The variant part of a record shares the record's "end", so a scope of its own would never be
    // closed.
    if (scope != rtRecord)
      Push(word);
    break;
  case rtConst:
  case rtVar:
    if (scope != rtBracket) {
      if (declScope)
        Pop();
      Push(word);
    }
    break;
  case rtType:
    if (declScope)
      Pop();
    Push(rtType);
    break;
  case rtEnd:
    Pop();
    break;
  case rtFunc:
  case rtProc:
  case rtConstructor:
  case rtDestructor:
    // In "TProc = procedure" or "reference to procedure" the keyword belongs to a type, so the
    // section around it stays open.
    if (declScope && LastTokenType != ttBool && LastReservedType != rtTo)
      Pop();
    Push(rtProc);
    break;
  case rtOf:
    // "class of" names a class reference and has no body or "end", so the scope pushed at "class"
    // is taken back.
    if (LastReservedType == rtClass)
      Pop();
    break;
  case rtUses:
    Push(rtUses);
    break;
  case rtInterface:
    // The first "interface" with no scope open starts that part of a unit; after "=" it opens an
    // interface type instead.
    if (fScopes.empty() && ParseBlock == tpbMain)
      ParseBlock = tpbInterface;
    else if (LastTokenType == ttBool && scope != rtInterface)
      Push(rtInterface);
    break;
  case rtImplementation:
    ParseBlock = tpbImplementation;
    break;
  default:
    break;
  }
}

// Closes scopes that end with a ";" rather than an "end", such as routine headings, forward
// declarations and uses lists.
void TScriptTokenizer::AfterDelimiter() {
  const TReservedType scope = Scope();
  // Routines in the interface part are headings only, so the ";" completes them.
  if (ParseBlock == tpbInterface && (scope == rtFunc || scope == rtProc)) {
    Pop();
    return;
  }
  const bool routine =
      scope == rtFunc || scope == rtProc || scope == rtConstructor || scope == rtDestructor;
  if (routine || scope == rtClass || scope == rtObject || scope == rtInterface) {
    // Covers "class(TBar);" as well as a heading with parameters. For "TProc = procedure(x:
    // integer);" the pop brings the type section back.
    if (LastTokenType == ttCloseBr) {
      Pop();
      return;
    }
    // The keyword stands directly before the ";", as in the forward declaration "TFoo = class;" or
    // the type "procedure;".
    switch (LastReservedType) {
    case rtClass:
    case rtObject:
    case rtFunc:
    case rtProc:
    case rtInterface:
    case rtConstructor:
    case rtDestructor:
      Pop();
      return;
    default:
      break;
    }
    // A method without parameters, such as "procedure Foo;", ends in a plain name, so only the
    // scope around it shows that no body follows here.
    TReservedType below = GetScope(-1);
    if (routine &&
        (below == rtClass || below == rtObject || below == rtInterface || below == rtRecord))
      Pop();
    return;
  }
  if (scope == rtUses)
    Pop();
}

} // namespace qev::client
