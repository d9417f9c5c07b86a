// The tokenizer: every token kind, the literal-number limits, lines, scopes and parse errors.
#include "client/scripter/htscriptparse.h"
#include "common/utf.h"

#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace qev::client {
namespace {

// Runs TScriptTokenizer over short texts and compares what comes out with fixed expectations.
// Helpers read a fresh tokenizer to its end: Significant steps with NextNonSpace, while All and
// TokenizerErrorOf step with NextToken and so see blanks and comments too. A step leaves its
// result in tk.Token, which the next step replaces, so the helpers copy what they need before
// going on. Tests that need the unit, the error hook, the line counter or the scope drive a
// tokenizer of their own.
struct Tok {
  TScriptTokenType Type;
  std::string Name;
};

bool operator==(const Tok& a, const Tok& b) {
  return a.Type == b.Type && a.Name == b.Name;
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Tok.
// Without it a failed comparison would print the raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const Tok& t) {
  return out << "{" << static_cast<int>(t.Type) << ", \"" << t.Name << "\"}";
}

// The significant tokens of a text (blanks and comments skipped), kind and Name.
std::vector<Tok> Significant(const std::u16string& text) {
  TScriptTokenizer tk(text, nullptr);
  std::vector<Tok> out;
  while (tk.NextNonSpace())
    out.push_back({tk.Token.TokenType, common::Utf16ToUtf8(tk.Token.Name)});
  return out;
}

// Blanks and comments stay in the result, so indexes into it count them: in "ab :=" the assignment
// is token 2, since token 1 is the blank.
std::vector<TScriptToken> All(const std::u16string& text) {
  TScriptTokenizer tk(text, nullptr);
  std::vector<TScriptToken> out;
  while (tk.NextToken())
    out.push_back(tk.Token);
  return out;
}

// Reads for the sake of the exception, hence the empty loop body. An empty result means that the
// text was read to its end without an error.
std::string TokenizerErrorOf(const std::u16string& text) {
  TScriptTokenizer tk(text, nullptr);
  try {
    while (tk.NextToken()) {
    }
  } catch (const ScriptException& e) {
    return e.what();
  }
  return "";
}

struct KindCase {
  const char16_t* Text;
  std::vector<Tok> Tokens;
};

class TokenKinds : public ::testing::TestWithParam<KindCase> {};

// The whole list is compared, so a token too many fails a row as surely as a wrong one. Number
// rows expect an empty name because the value travels in AsInt64 or AsNumber.
TEST_P(TokenKinds, ReadAsTheLanguageDefines) {
  EXPECT_EQ(Significant(GetParam().Text), GetParam().Tokens)
      << common::Utf16ToUtf8(GetParam().Text);
}

// Rows that look alike differ by context. A minus joins the number after "(" or ":=", but is an
// operation after a name or "then". "f(" makes a ttFunc, "f (" a ttVar. A dotted name is one token
// after "uses" or "procedure" and three tokens elsewhere. "+=", "-=" and "*=" are single
// assignments, while "/=" falls into two tokens. Char codes side by side join into one string, but
// a quoted string after them starts another. In "d(*)e" the three characters between the names are
// a whole comment. Each angle bracket of a generic type gives two tokens.
INSTANTIATE_TEST_SUITE_P(
    Table, TokenKinds,
    ::testing::Values(
        KindCase{u"x:=5", {{ttVar, "x"}, {ttAssign, ""}, {ttInt, ""}}},
        KindCase{u"x+=1", {{ttVar, "x"}, {ttAssign, "+"}, {ttInt, ""}}},
        KindCase{u"x*=2 y-=3",
                 {{ttVar, "x"},
                  {ttAssign, "*"},
                  {ttInt, ""},
                  {ttVar, "y"},
                  {ttAssign, "-"},
                  {ttInt, ""}}},
        KindCase{u"a/=b", {{ttVar, "a"}, {ttOperation, "/"}, {ttBool, "="}, {ttVar, "b"}}},
        KindCase{u"a - 1", {{ttVar, "a"}, {ttOperation, "-"}, {ttInt, ""}}},
        KindCase{u"(-1", {{ttBracket, "("}, {ttInt, ""}}},
        KindCase{u"x:=-1", {{ttVar, "x"}, {ttAssign, ""}, {ttInt, ""}}},
        KindCase{u"then -1", {{ttReserved, "then"}, {ttOperation, "-"}, {ttInt, ""}}},
        KindCase{u"1..5", {{ttInt, ""}, {ttRange, ".."}, {ttInt, ""}}},
        KindCase{u"a.b", {{ttVar, "a"}, {ttMethod, "."}, {ttVar, "b"}}},
        KindCase{u"a.Begin", {{ttVar, "a"}, {ttMethod, "."}, {ttVar, "begin"}}},
        KindCase{u"BEGIN &Begin", {{ttReserved, "begin"}, {ttVar, "begin"}}},
        KindCase{u"f(x) f (x)",
                 {{ttFunc, "f"},
                  {ttBracket, "("},
                  {ttVar, "x"},
                  {ttCloseBr, ")"},
                  {ttVar, "f"},
                  {ttBracket, "("},
                  {ttVar, "x"},
                  {ttCloseBr, ")"}}},
        KindCase{u"a[1];b,c",
                 {{ttVar, "a"},
                  {ttSquare, "["},
                  {ttInt, ""},
                  {ttCloseSquare, "]"},
                  {ttDelimiter, ";"},
                  {ttVar, "b"},
                  {ttParamdiv, ""},
                  {ttVar, "c"}}},
        KindCase{u"< <= <> > >= = => >> ==",
                 {{ttBool, "<"},
                  {ttBool, "<="},
                  {ttBool, "<>"},
                  {ttBool, ">"},
                  {ttBool, ">="},
                  {ttBool, "="},
                  {ttBool, "=>"},
                  {ttBool, ">>"},
                  {ttBool, "=="}}},
        KindCase{u"and or not", {{ttBoolOp, "and"}, {ttBoolOp, "or"}, {ttBoolOp, "not"}}},
        KindCase{u"div mod shl shr xor is in",
                 {{ttOperation, "div"},
                  {ttOperation, "mod"},
                  {ttOperation, "shl"},
                  {ttOperation, "shr"},
                  {ttOperation, "xor"},
                  {ttOperation, "is"},
                  {ttOperation, "in"}}},
        KindCase{u"True false", {{ttBoolValue, "true"}, {ttBoolValue, "false"}}},
        KindCase{u"Integer string longint",
                 {{ttVarType, "integer"}, {ttVarType, "string"}, {ttVarType, "longint"}}},
        KindCase{u"x: y", {{ttVar, "x"}, {ttTypePref, ":"}, {ttVar, "y"}}},
        KindCase{u"p^ @q", {{ttVar, "p"}, {ttRef, "^"}, {ttAddress, "@"}, {ttVar, "q"}}},
        KindCase{u"a & b", {{ttVar, "a"}, {ttOperation, "&"}, {ttVar, "b"}}},
        KindCase{u"$(x)", {{ttFunc, "jquery"}, {ttBracket, "("}, {ttVar, "x"}, {ttCloseBr, ")"}}},
        KindCase{u"'it''s'", {{ttStr, "it's"}}},
        KindCase{u"#65#$42'c'", {{ttStr, "AB"}, {ttStr, "c"}}},
        KindCase{u"a{c}b (*d*)c//e\nd(*)e",
                 {{ttVar, "a"}, {ttVar, "b"}, {ttVar, "c"}, {ttFunc, "d"}, {ttVar, "e"}}},
        KindCase{u"\uFEFFx;\u00A0y", {{ttVar, "x"}, {ttDelimiter, ";"}, {ttVar, "y"}}},
        KindCase{u"x\u00A0y\u00E9", {{ttVar, "x\u00A0y\u00E9"}}},
        KindCase{u"unit a; uses b.c.d, e;",
                 {{ttReserved, "unit"},
                  {ttVar, "a"},
                  {ttDelimiter, ";"},
                  {ttReserved, "uses"},
                  {ttVar, "b.c.d"},
                  {ttParamdiv, ""},
                  {ttVar, "e"},
                  {ttDelimiter, ";"}}},
        KindCase{u"procedure TA.Go;",
                 {{ttReserved, "procedure"}, {ttVar, "ta.go"}, {ttDelimiter, ";"}}},
        KindCase{u"type T<x>",
                 {{ttReserved, "type"},
                  {ttVar, "t"},
                  {ttGenericLeft, "<"},
                  {ttBool, "<"},
                  {ttVar, "x"},
                  {ttGenericRight, ">"},
                  {ttBool, ">"}}}));

TEST(Tokenizer, ReadsEachNumberAsTheNearestDouble) {
  struct Case {
    const char16_t* Text;
    TScriptTokenType Type;
    double Value;
  } cases[] = {
      {u"42", ttInt, 42},
      {u"$1F", ttInt, 31},
      {u"%101", ttInt, 5},
      {u"1.5", ttNum, 1.5},
      {u"0.29", ttNum, 0.29}, // summed digit by digit it came out one unit too low
      {u"0.123456789", ttNum, 0.123456789},
      {u".5", ttNum, 0.5},
      {u"5.", ttNum, 5.0},
      {u"2e3", ttNum, 2000},
      {u"2E-3", ttNum, 0.002},
      {u"2e+3", ttNum, 2000},
      {u"2e+", ttNum, 2}, // a sign without digits scales nothing
      {u"1e300", ttNum, 1e300},
      {u".5e40", ttNum, 0.5e40},
      {u"1e-320", ttNum, 1e-320},
      {u"1.7976931348623157e308", ttNum, 1.7976931348623157e308},
      {u"1e400", ttNum, std::numeric_limits<double>::infinity()},
      {u"1e-400", ttNum, 0},
      {u"99999999999999999999", ttNum, 1e20}, // past 64 bits the digits go on as a float
      {u"9223372036854775807", ttInt, 9223372036854775807.0},
  };
  for (const auto& c : cases) {
    auto tokens = All(c.Text);
    // Guards the indexing below. Just the first token of a text is looked at, so whatever might
    // follow a cut-off form such as "2e+" goes unchecked.
    ASSERT_FALSE(tokens.empty());
    EXPECT_EQ(tokens[0].TokenType, c.Type) << common::Utf16ToUtf8(c.Text);
    // An integer is compared after conversion to double, which is exact up to 2^53. For
    // 9223372036854775807 both sides round to 2^63, so that row proves the kind and the size, not
    // the last digit.
    double got = c.Type == ttInt ? static_cast<double>(tokens[0].AsInt64) : tokens[0].AsNumber;
    EXPECT_EQ(got, c.Value) << common::Utf16ToUtf8(c.Text);
  }
  // Hexadecimal literals wrap at 64 bits.
  EXPECT_EQ(All(u"$1FFFFFFFFFFFFFFFF")[0].AsInt64, -1);
  // Token 2 is the number with its sign: "x", ":=", "-7".
  EXPECT_EQ(All(u"x:=-7")[2].AsInt64, -7);
}

TEST(Tokenizer, RecordsPositionsAndLines) {
  // Seven tokens: the name, a blank, the assignment, the CR LF, the string, the CR and the last
  // name. Positions count from 1 and EndPos is the last character of the token, so ":=" in columns
  // 4 and 5 gives 4 and 5. Lines count from 0, and the string keeps the line it starts on although
  // it runs into the next.
  auto tokens = All(u"ab :=\r\n'x\ny'\rz");
  ASSERT_EQ(tokens.size(), 7u);
  EXPECT_EQ(tokens[0].StartPos, 1);
  EXPECT_EQ(tokens[0].EndPos, 2);
  EXPECT_EQ(tokens[2].StartPos, 4);
  EXPECT_EQ(tokens[2].EndPos, 5);
  EXPECT_EQ(tokens[4].Line, 1); // CR LF counts one line
  EXPECT_EQ(tokens[6].Line, 3); // the line feed inside the string and the lone CR count
}

TEST(Tokenizer, CountsOnlyLineFeedsInsideBraceComments) {
  auto lines = [](const std::u16string& text) {
    TScriptTokenizer tk(text, nullptr);
    while (tk.NextToken()) {
    }
    // The counter after the whole text was read, not the line of some token, so breaks inside the
    // last token count as well.
    return tk.Line;
  };
  EXPECT_EQ(lines(u"a\rb\rc"), 2);
  EXPECT_EQ(lines(u"{a\rb\rc}"), 0);
  EXPECT_EQ(lines(u"{a\nb}"), 1);
}

TEST(Tokenizer, SwallowsAnUnclosedCommentToTheEnd) {
  // The language defines an unclosed (* or { comment as running to the end of the text.
  for (const char16_t* text : {u"x (* open", u"x { open"}) {
    auto tokens = All(text);
    // The name, the blank and one comment token that takes the rest.
    ASSERT_EQ(tokens.size(), 3u);
    EXPECT_EQ(tokens[2].TokenType, ttComment);
    EXPECT_EQ(TokenizerErrorOf(text), "");
  }
}

TEST(Tokenizer, ReportsBadInputWithTheLine) {
  EXPECT_EQ(TokenizerErrorOf(u"x\n'open"), "Unterminated string at line 2");
  EXPECT_EQ(TokenizerErrorOf(u"'a\nb\nc"), "Unterminated string at line 1");
  EXPECT_EQ(TokenizerErrorOf(u"#70000"), "Char index (70000) out of range (#0..#65535) at line 1");
  EXPECT_EQ(TokenizerErrorOf(u"\n\nx ? y"), "Unexpected symbol ? at line 3");
  for (const char16_t* symbol : {u"\"", u"!", u"|", u"~", u"\\", u"`", u"}"})
    EXPECT_NE(TokenizerErrorOf(symbol).find("Unexpected symbol"), std::string::npos);
}

TEST(Tokenizer, NamesTheUnitOutsideTheMainText) {
  THtScriptUnit unit(u"util", u"");
  TScriptTokenizer tk(u"?", nullptr);
  // With no ScriptUnit set, as in the tests above, the message ends after the line number. The
  // unit is declared before the tokenizer that points to it, so it is destroyed after it.
  tk.ScriptUnit = &unit;
  try {
    tk.NextToken();
    // Without this a tokenizer that accepted the symbol would pass, as the check sits in the
    // handler.
    FAIL();
  } catch (const ScriptException& e) {
    EXPECT_STREQ(e.what(), "Unexpected symbol ? at line 1 unit util");
  }
}

TEST(Tokenizer, GoesOnPastAnErrorItsEngineTakes) {
  TScriptTokenizer tk(u"a ? b", nullptr);
  std::vector<std::u16string> taken;
  // Returning true tells the tokenizer that the error is dealt with: it throws nothing and reads
  // on behind the symbol. The "?" leaves no token, so the names are just "a" and "b", with one
  // message taken.
  tk.OnError = [&](const std::u16string& message) {
    taken.push_back(message);
    return true;
  };
  std::vector<std::string> names;
  while (tk.NextNonSpace())
    names.push_back(common::Utf16ToUtf8(tk.Token.Name));
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(taken.size(), 1u);
}

TEST(ReservedWords, FormTheTableInItsOrder) {
  // Bound by reference on purpose: the loop below compares addresses, and a copied table would
  // have other ones. The same comparison rules out duplicates, since a lookup could return just
  // one of two entries with equal names.
  const auto& words = ReservedWords();
  ASSERT_EQ(words.size(), 84u);
  EXPECT_EQ(words[0].Name, u"array");
  EXPECT_EQ(words[1].Name, u"break");
  EXPECT_EQ(words[81].Name, u"longint");
  EXPECT_EQ(words[83].Name, u"inline");
  for (const auto& w : words)
    EXPECT_EQ(FindReservedWord(w.Name), &w);
  EXPECT_EQ(FindReservedWord(u"operator")->RT, rtFunc);
  EXPECT_EQ(FindReservedWord(u"procedure")->RT, rtProc);
  for (const char16_t* plain :
       {u"nil", u"with", u"goto", u"as", u"inherited", u"finalization", u"x", u"b"})
    EXPECT_EQ(FindReservedWord(plain), nullptr);
}

TEST(Scopes, FollowDeclarationWords) {
  // Scope is read after each token has taken effect. "var" already counts as rtVar and holds
  // through its semicolon; a function header gives rtProc, not rtFunc. The opening bracket and its
  // content are rtBracket, and the closing one is back in rtProc. The semicolon that ends the
  // header returns to rtUnit, not to the earlier rtVar.
  TScriptTokenizer tk(u"var a; function f(x); begin (", nullptr);
  std::vector<TReservedType> scopes;
  while (tk.NextNonSpace())
    scopes.push_back(tk.Scope());
  EXPECT_EQ(scopes, (std::vector<TReservedType>{rtVar, rtVar, rtVar, rtProc, rtProc, rtBracket,
                                                rtBracket, rtProc, rtUnit, rtBegin, rtBracket}));
}

} // namespace
} // namespace qev::client
