// How a host routine's declaration is read: the plain forms every registration uses go through
// the scanner and read exactly as the compiler's parser reads them; every other form is left to
// that parser, so that what it means and which error it gives stay the parser's.
#include "client/scripter/htscriptparse.hostdecl.h"
#include "common/utf.h"

#include <gtest/gtest.h>

namespace qev::client {
namespace {

std::string DescribeValue(const Variant& v) {
  std::string out = std::to_string(v.Type());
  if (!v.IsEmptyOrNull() && v.Type() != varObject)
    out += ":" + common::Utf16ToUtf8(v.AsString());
  return out;
}

std::string Describe(const THostSignature& s) {
  std::string out = "(";
  for (const TFuncParam& p : s.Params) {
    out += (p.VarFlag ? "var " : "") + common::Utf16ToUtf8(p.Name) + ":" +
           std::to_string(p.ParamType) +
           (p.ParamClass ? "/" + common::Utf16ToUtf8(p.ParamClass->Name) : "") +
           (p.DefaultValue.IsEmpty() ? "" : "=" + DescribeValue(p.DefaultValue)) + ";";
  }
  out += ") " + std::to_string(s.MinParamCount) + ".." + std::to_string(s.ParamCount) + " -> " +
         std::to_string(s.ResultType) +
         (s.ResultClass ? "/" + common::Utf16ToUtf8(s.ResultClass->Name) : "");
  return out;
}

TEST(HostDeclarations, PlainFormsReadAsTheParserReadsThem) {
  const char16_t* cases[] = {
      u"",
      u"()",
      u"(): integer",
      u": string",
      u"(a, b: integer; var s: string): boolean",
      u"(const x: double)",
      u"(a; b: integer)",
      u"(a, b)",
      u"(x: TObject): TObject",
      u"(Items: TStrings; var Index: Integer): TStringList",
      u"(  var  A , B : Int64 ;)  :  Cardinal",
      u"(n: TNoSuchClassAnywhere): TNoSuchClassEither",
      u"(aWhen: TDateTime; aTag: variant; aBytes: TBytes): pointer",
      u"(Ch: char; W: word; B: byte; E: extended): Currency",
      u"(aName: string = ''; aPos: Integer = 50; aMin: integer=-1): TObject",
      u"(s: string; format : string ='dd.mm.yyyy hh:nn:ss'; o: TObject=nil; v: variant = null)",
      u"(onlychanged : boolean=true; all: boolean=False) : String",
      u"(a: integer = 7; b: integer)",
  };
  THtScriptGlobal& global = GetScriptGlobal();
  for (const char16_t* rest : cases) {
    SCOPED_TRACE(common::Utf16ToUtf8(rest));
    const std::optional<THostSignature> scanned = ScanHostSignature(global, rest);
    ASSERT_TRUE(scanned.has_value());
    EXPECT_EQ(Describe(*scanned), Describe(ParseHostSignature(global, rest)));
  }
}

TEST(HostDeclarations, OtherFormsAreLeftToTheParser) {
  const char16_t* cases[] = {
      u"(a: double = 5.5)",         // a default value the constant reader must convert
      u"(a: integer = 1e3)",        //
      u"(a: integer = 1234567890)", //
      u"(a: integer = +1)",         //
      u"(a: integer = MaxInt)",     // a default that names a constant
      u"(s: string = 'it''s')",     // a text with a doubled quote
      u"(s: string = 'a'#13)",      //
      u"(a: integer => 5)",         //
      u"(a: array of string)",      // "array of"
      u"(a: set of byte)",          //
      u"(a: integer { note })",     // a comment
      u"(a: integer // note\n)",    //
      u"(string: integer)",         // a type name where a name belongs
      u"(begin: integer)",          // a reserved word where a name belongs
      u"(a: true)",                 // a value where a type belongs
      u"(a: Outer.Inner)",          // a dotted name
      u"(; a: integer)",            // the parser wants a name first
      u"(a: integer); overload",    // anything after the heading
      u"(a b: integer)",            //
      u"(a: integer",               // unclosed
      u"(\u00e9t\u00e9: integer)",  // a name beyond ASCII
      u"(&begin: integer)",         //
  };
  THtScriptGlobal& global = GetScriptGlobal();
  for (const char16_t* rest : cases) {
    SCOPED_TRACE(common::Utf16ToUtf8(rest));
    EXPECT_FALSE(ScanHostSignature(global, rest).has_value());
  }
}

} // namespace
} // namespace qev::client
