// The tokenizer of the client's script language: turns a UTF-16 script text into tokens, counts
// lines, keeps the small scope stack that decides how a few tokens read, and raises parse errors.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qev::client {

class THtScriptParser;
class THtScriptUnit;

enum TScriptTokenType : uint8_t {
  ttReserved,
  ttDelimiter,
  ttParamdiv,
  ttAssign,
  ttOperation,
  ttRange,
  ttBool,
  ttBoolOp,
  ttVar,
  ttStr,
  ttNum,
  ttInt,
  ttBracket,
  ttCloseBr,
  ttSquare,
  ttCloseSquare,
  ttFunc,
  ttRef,
  ttAddress,
  ttBoolValue,
  ttVarType,
  ttTypePref,
  ttMethod,
  ttComment,
  ttSpace,
  ttGenericLeft,
  ttGenericRight
};

enum TReservedType : uint8_t {
  rtNone,
  rtAbstract,
  rtArray,
  rtClass,
  rtObject,
  rtBegin,
  rtBreak,
  rtCase,
  rtConst,
  rtContinue,
  rtEnd,
  rtExcept,
  rtVar,
  rtExit,
  rtElse,
  rtFor,
  rtFinally,
  rtFunc,
  rtIf,
  rtThen,
  rtTry,
  rtRaise,
  rtProc,
  rtWhile,
  rtTo,
  rtDownto,
  rtDo,
  rtRepeat,
  rtUntil,
  rtOf,
  rtOn,
  rtProgram,
  rtUnit,
  rtUses,
  rtInterface,
  rtImplementation,
  rtInitialization,
  rtExternal,
  rtConstructor,
  rtDestructor,
  rtOverload,
  rtOverride,
  rtPrivate,
  rtProtected,
  rtPublic,
  rtPublished,
  rtVirtual,
  rtStatic,
  rtRecord,
  rtType,
  rtProperty,
  rtParallel,
  rtPacked,
  rtBracket,
  rtGeneric
};

enum THtTokenizerParseBlock : uint8_t {
  tpbMain,
  tpbInterface,
  tpbImplementation,
  tpbInitialization,
  tpbFinalization
};

// Token kinds tested as bit sets (bit n for kind n).
using TTokenSet = uint32_t;
constexpr TTokenSet TokenBit(TScriptTokenType t) {
  return TTokenSet{1} << t;
}

struct TScriptToken {
  TScriptTokenType TokenType = ttSpace;
  std::u16string Name;
  std::u16string OriginalName;
  int StartPos = 0;
  int EndPos = 0;
  int Line = 0;
  TReservedType ReservedType = rtNone;
  double AsNumber = 0;
  int64_t AsInt64 = 0;
};

// Where a token stood in the text: what is kept of a token once the next one is read.
struct TTokenSpan {
  TScriptTokenType TokenType = ttSpace;
  int StartPos = 0; // as TScriptToken's
  int EndPos = 0;
};

struct TReservedRec {
  std::u16string_view Name;
  TReservedType RT;
  TScriptTokenType TT;
};

// The 84 reserved words in table order.
std::span<const TReservedRec> ReservedWords();
// The entry of a lower-cased identifier, or nil.
const TReservedRec* FindReservedWord(std::u16string_view lowerName);

class TScriptTokenizer {
public:
  TScriptTokenizer(std::u16string text, THtScriptParser* parser);
  // A text others keep too (the program's, with its engine and unit).
  TScriptTokenizer(std::shared_ptr<const std::u16string> text, THtScriptParser* parser);

  bool NextToken();
  bool NextNonSpace();
  size_t SavePos() const { return fPos; }
  void RestorePos(size_t pos) { fPos = pos; }
  TReservedType GetScope(int levelsUp) const;
  TReservedType Scope() const { return fScopes.empty() ? rtUnit : fScopes.back(); }

  [[noreturn]] void Error(const std::u16string& message);
  // Raises unless the engine's error hook takes the message (tolerant mode); returns if taken.
  void ErrorFmt(const std::u16string& message, int position);
  [[noreturn]] void TokenError(const std::u16string& format);
  // "%s" in the format is replaced by the argument.
  static std::u16string Format(std::u16string format, const std::u16string& argument);

  TScriptToken Token;
  // The token before Token that was not a blank: a copy of its texts would cost every token two
  // string copies, and only a comment's text is ever read back (TextOf).
  TTokenSpan LastToken;
  std::u16string_view TextOf(const TTokenSpan& span) const {
    const size_t start = static_cast<size_t>(span.StartPos - 1);
    return start < fText.size() ? fText.substr(start, static_cast<size_t>(span.EndPos) - start)
                                : std::u16string_view();
  }
  bool Empty = false;
  int Line = 0;
  THtTokenizerParseBlock ParseBlock = tpbMain;
  bool IsTemp = false;
  TScriptTokenType LastTokenType = ttReserved;
  TReservedType LastReservedType = rtNone;
  THtScriptUnit* ScriptUnit = nullptr;
  std::function<bool(const std::u16string&)> OnError;
  const std::u16string& Text() const { return *fOwned; }
  int ScanPos() const { return static_cast<int>(fPos) + 1; }
  // The character at the scanner (0 at the end), for the parsers' look-ahead.
  char16_t Peek(size_t offset = 0) const {
    return fPos + offset < fText.size() ? fText[fPos + offset] : 0;
  }

private:
  void ReadBlanks();
  void ReadComment();
  void ReadString();
  void ReadCharCodes();
  void ReadNumber();
  void ReadHex();
  void ReadBinary();
  void ReadIdentifier(bool ampersand);
  void ReadComparison();
  void UpdateScopes();
  void AfterDelimiter();
  void Push(TReservedType t) { fScopes.push_back(t); }
  void Pop() {
    if (!fScopes.empty())
      fScopes.pop_back();
  }
  void PopBracket();
  char16_t At(size_t i) const { return i < fText.size() ? fText[i] : 0; }

  std::shared_ptr<const std::u16string> fOwned;
  std::u16string_view fText; // all of *fOwned
  size_t fPos = 0;
  THtScriptParser* fParser;
  std::vector<TReservedType> fScopes;
};

} // namespace qev::client
