// The library's plain functions: arithmetic, conversions, texts, dates and the file-system
// routines every script may call, each registered under the declaration text scripts see.
#include "client/scripter/htscriptparse.library.h"
#include "client/scripter/htscriptparse.registry.h"
#include "client/scripter/htscriptparse.units.h"
#include "common/asciicase.h"
#include "common/base64.h"
#include "common/fspath.h"
#include "common/utf.h"
#include "platform/process.h"
#include "platform/textcase.h"
#include "platform/win.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <random>
#include <thread>
#include <zlib.h>

namespace qev::client {

namespace {

using std::u16string;
using Date = TDateTimeValue;

// Blank here means any UTF-16 unit up to and including the space, so tabs, line breaks and other
// control characters go too, while a non-breaking space (U+00A0) stays. The bounds tests come
// before the indexing, so an all-blank or empty text ends with from equal to to and gives an empty
// result. BlankString relies on that.
u16string TrimText(const u16string& s, bool left, bool right) {
  size_t from = 0, to = s.size();
  while (left && from < to && s[from] <= u' ')
    ++from;
  while (right && to > from && s[to - 1] <= u' ')
    --to;
  return s.substr(from, to - from);
}

// The platform's CompareText folds a to z to upper case, so "_" orders after the letters.
int32_t CompareTexts(const u16string& a, const u16string& b) {
  const int c = common::UpperAscii(std::u16string_view(a))
                    .compare(common::UpperAscii(std::u16string_view(b)));
  // The standard compare promises only the sign of its result, so it is brought down to exactly
  // -1, 0 or 1 for scripts that test for those values.
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// The digit is a power of ten: -2 keeps two decimals, 3 rounds to thousands. For 1234.5678 and -2
// the scale is 100, 123456.78 becomes 123457 and the result is 1234.57. For 1234.5 and 3 the scale
// is 0.001, 1.2345 becomes 1 and the result is 1000. Values exactly halfway are left to
// RoundHalfEven.
double RoundToDigit(double value, int32_t digit) {
  const double scale = std::pow(10.0, -digit);
  return static_cast<double>(RoundHalfEven(value * scale)) / scale;
}

u16string ColorHex(uint32_t color) {
  // Colours are stored blue-green-red, as the platform keeps them; HTML writes red first.
  static const char16_t hex[] = u"0123456789ABCDEF";
  // The outer bytes change places, green stays, and the top byte is dropped. 0x00FF8040 (blue FF,
  // green 80, red 40) becomes 0x4080FF, written "4080FF".
  const uint32_t rgb = ((color & 0xff) << 16) | (color & 0xff00) | ((color >> 16) & 0xff);
  u16string out;
  // Starting at bit 20 gives six digits whatever the value, so leading zeros are kept: pure blue
  // comes out as "0000FF".
  for (int shift = 20; shift >= 0; shift -= 4)
    out += hex[(rgb >> shift) & 15];
  return out;
}

void RegisterSystem(THtScriptParser& g) {
  // 922337203685477.5807: currency values are scaled 64-bit integers.
  g.RegisterConst(u"MaxCurrency", Variant::OfInt(varCurrency, INT64_MAX));
  // The negative end reaches one unit further than the positive one: -922337203685477.5808.
  g.RegisterConst(u"MinCurrency", Variant::OfInt(varCurrency, INT64_MIN));
  RegisterLibraryFunction(g, u"Abs(X: double): double", [](double x) { return std::fabs(x); });
  RegisterLibraryFunction(g, u"ArcTan(X: Extended): Extended",
                          [](double x) { return std::atan(x); });
  RegisterLibraryFunction(g, u"Cos(X: Extended): Extended", [](double x) { return std::cos(x); });
  RegisterLibraryFunction(g, u"Exp(X: Extended): Extended", [](double x) { return std::exp(x); });
  // Truncation goes towards zero, so the fraction keeps the sign of X: Frac(-2.75) is -0.75, where
  // floor would have led to 0.25.
  RegisterLibraryFunction(g, u"Frac(X: Extended): Extended",
                          [](double x) { return x - std::trunc(x); });
  // The test is written as "not greater than zero" so that NaN is refused along with zero and
  // negative values; "x <= 0" would let NaN through.
  RegisterLibraryFunction(g, u"Ln(X: Extended): Extended", [](double x) {
    if (!(x > 0))
      throw EVariantError("Invalid floating point operation");
    return std::log(x);
  });
  // Zero is a valid argument here, unlike in Ln, and NaN passes the test and comes back as NaN.
  RegisterLibraryFunction(g, u"Sqrt(X: Extended): Extended", [](double x) {
    if (x < 0)
      throw EVariantError("Invalid floating point operation");
    return std::sqrt(x);
  });
  RegisterLibraryFunction(g, u"Sin(X: Extended): Extended", [](double x) { return std::sin(x); });
  RegisterLibraryFunction(g, u"Tangent(X: Extended): Extended",
                          [](double x) { return std::tan(x); });
  // Testing the low bit works for negative numbers as well, where x % 2 would give -1 for -3 and a
  // comparison with 1 would fail.
  RegisterLibraryFunction(g, u"Odd(X: integer): boolean", [](int32_t x) { return (x & 1) != 0; });
  // A script character can arrive as text or as a number, the form char() below returns, so the
  // argument is taken as a Variant. Text gives its first UTF-16 unit, which for a character beyond
  // U+FFFF is only the first half of the pair; empty text gives 0.
  RegisterLibraryFunction(g, u"Ord(c: char): integer", [](Variant v) {
    if (v.IsString())
      return v.RawString().empty() ? 0 : static_cast<int32_t>(v.RawString()[0]);
    return v.AsInteger();
  });
  // The result is a 16-bit number rather than a one-character text, and the cast keeps only the
  // low 16 bits: 65601 gives 65, the letter A. Functions with a char parameter, such as Ord and
  // FindChar, therefore accept both forms.
  RegisterLibraryFunction(g, u"char(c: integer): char", [](int32_t c) {
    return Variant::OfInt(varWord, static_cast<uint16_t>(c));
  });
  // In this and the next three conversions an empty or Null value is caught first and becomes zero
  // or empty text; anything else follows the Variant's own conversion rules.
  RegisterLibraryFunction(g, u"Integer(v: variant): Integer",
                          [](Variant v) { return v.IsEmptyOrNull() ? 0 : v.AsInteger(); });
  RegisterLibraryFunction(g, u"string(v: variant): string",
                          [](Variant v) { return v.IsEmptyOrNull() ? u16string() : v.AsString(); });
  RegisterLibraryFunction(g, u"double(v: variant): double",
                          [](Variant v) { return v.IsEmptyOrNull() ? 0.0 : v.AsDouble(); });
  RegisterLibraryFunction(g, u"TDateTime(v: variant): TDateTime",
                          [](Variant v) { return Date{v.IsEmptyOrNull() ? 0.0 : v.AsDouble()}; });
  // Past the ends of the 32-bit range they wrap, as the integers' "+" and "-" and Inc do.
  RegisterLibraryFunction(g, u"Pred(x: integer): integer", [](int32_t x) {
    // The arithmetic is done unsigned because overflow of a signed integer is undefined in C++.
    // Pred(-2147483648) gives 2147483647.
    return static_cast<int32_t>(static_cast<uint32_t>(x) - 1u);
  });
  RegisterLibraryFunction(g, u"Succ(x: integer): integer", [](int32_t x) {
    return static_cast<int32_t>(static_cast<uint32_t>(x) + 1u);
  });
  // The two bytes of the low word change places; the high word stays.
  RegisterLibraryFunction(g, u"Swap(x: integer): integer", [](int32_t x) {
    const auto u = static_cast<uint32_t>(x);
    // 0x12345678 becomes 0x12347856.
    return static_cast<int32_t>((u & 0xFFFF0000u) | ((u & 0xFFu) << 8) | ((u >> 8) & 0xFFu));
  });
  RegisterLibraryFunction(g, u"Sqr(X: double): double", [](double x) { return x * x; });
  // The host program's own command line: scripts run inside it and have none of their own.
  RegisterLibraryFunction(g, u"ParamCount(): integer", [] {
    // The first argument is left out of the count, so ParamStr(1) to ParamStr(ParamCount) are the
    // ones after it and ParamStr(0) is the first. The lower bound keeps an empty list from giving
    // -1.
    return std::max<int32_t>(0, static_cast<int32_t>(platform::ThisProcessArguments().size()) - 1);
  });
  RegisterLibraryFunction(g, u"ParamStr(Index: integer): string", [](int32_t index) {
    const auto arguments = platform::ThisProcessArguments();
    // An index outside the list gives empty text instead of an error, and the range test must come
    // before the element is read.
    return index >= 0 && index < static_cast<int32_t>(arguments.size())
               ? common::Utf8ToUtf16(arguments[index])
               : u16string();
  });
  RegisterLibraryFunction(g, u"Pi(): double", [] { return 3.141592653589793; });
  // Accepted and does nothing: Random seeds its own generator.
  RegisterLibraryFunction(g, u"Randomize()", [] {});
  RegisterLibraryFunction(g, u"Random(ARange: integer): integer", [](int32_t range) {
    // One generator serves all calls and is seeded once, on the first call, so the sequence
    // carries on from call to call.
    static std::mt19937 engine{std::random_device{}()};
    if (range <= 0)
      return 0;
    // The result runs from 0 to range - 1, so Random(6) gives 0 to 5. The test above keeps a zero
    // range from dividing by zero and a negative one from turning into a huge unsigned number.
    return static_cast<int32_t>(engine() % static_cast<uint32_t>(range));
  });
  RegisterLibraryFunction(g, u"Sleep(x: integer)", [](int32_t ms) {
    // Bounded, so that a script cannot hold its thread for long.
    std::this_thread::sleep_for(std::chrono::milliseconds(std::clamp(ms, 0, 10000)));
  });
  RegisterLibraryFunction(g, u"UTF8Encode(s: string): ansistring", [](u16string s) {
    // The result holds one character for each UTF-8 byte, so the single letter U+00E9 comes back
    // as two characters. UTF8Decode reads such text back by taking the low eight bits of each
    // character, and the two must keep to the same convention.
    const std::string bytes = common::Utf16ToUtf8(s);
    return Variant::OfString(varString, u16string(bytes.begin(), bytes.end()));
  });
  RegisterLibraryFunction(g, u"UTF8Decode(s: string): string", [](u16string s) {
    std::string bytes;
    for (char16_t c : s)
      bytes.push_back(static_cast<char>(c & 0xff));
    return common::Utf8ToUtf16(bytes);
  });
}

void RegisterSysUtils(THtScriptParser& g) {
  RegisterLibraryFunction(g, u"Abort()", [] { RaiseScriptError(u"Operation aborted"); });
  // The Ansi routines map every letter Unicode maps; SameText and CompareText stay ASCII-only.
  RegisterLibraryFunction(g, u"AnsiLowerCase(s: string): string",
                          [](const u16string& s) { return platform::LowerCaseText(s); });
  RegisterLibraryFunction(g, u"AnsiUpperCase(s: string): string",
                          [](const u16string& s) { return platform::UpperCaseText(s); });
  RegisterLibraryFunction(g, u"AnsiSameStr(s1, s2: string): boolean",
                          [](const u16string& a, const u16string& b) { return a == b; });
  RegisterLibraryFunction(
      g, u"AnsiSameText(s1, s2: string): boolean",
      [](u16string a, u16string b) { return platform::SameTextIgnoringCase(a, b); });
  RegisterLibraryFunction(g, u"SameStr(s1, s2: string): boolean",
                          [](u16string a, u16string b) { return a == b; });
  RegisterLibraryFunction(g, u"SameText(s1, s2: string): boolean",
                          [](u16string a, u16string b) { return SameText(a, b); });
  RegisterLibraryFunction(g, u"CompareText(s1, s2: string): integer", CompareTexts);
  // Encloses the text in apostrophes and doubles those inside: it's becomes 'it''s', and empty
  // text becomes two apostrophes. Both quoting functions below share it.
  auto quoted = [](u16string s) {
    u16string out = u"'";
    for (char16_t c : s) {
      if (c == u'\'')
        out += u'\'';
      out += c;
    }
    return out + u"'";
  };
  RegisterLibraryFunction(g, u"AnsiQuotedStr(s: string): string", quoted);
  RegisterLibraryFunction(g, u"QuotedStr(s: string): string", quoted);
  RegisterLibraryFunction(g, u"ChangeFileExt(FileName, Extension: string): string",
                          [](u16string name, u16string ext) {
                            // The search stops at the last dot or path separator, whichever comes
                            // later, so a dot in a folder name is not taken for an extension: in
                            // "my.dir/file" the slash is found and nothing is cut. The new
                            // extension is appended as given and must bring its own dot; an empty
                            // one just removes the old.
                            const size_t dot = name.find_last_of(u".\\/");
                            if (dot != u16string::npos && name[dot] == u'.')
                              name.erase(dot);
                            return name + ext;
                          });
  RegisterDateFunctions(g);
  RegisterLibraryFunction(g, u"FormatFloat(Format: string; Value: extended): string",
                          [](u16string f, double v) { return FormatFloatPattern(f, v); });
  RegisterLibraryFunction(g, u"IntToStr64(n: int64): string",
                          [](int64_t n) { return IntToText(n); });
  RegisterLibraryFunction(g, u"IntToHex(Value: Integer; Digits: Integer): string",
                          [](int32_t value, int32_t digits) {
                            static const char16_t hex[] = u"0123456789ABCDEF";
                            u16string out;
                            // The unsigned cast makes negative values print as two's complement,
                            // -1 as FFFFFFFF, and lets the shift end the loop at zero. A value of
                            // 0 leaves the text empty here, and the padding below supplies its
                            // digit.
                            for (uint32_t u = static_cast<uint32_t>(value); u; u >>= 4)
                              out.insert(0, 1, hex[u & 15]);
                            // The width comes from the script: bounded like any text, padded at
                            // once.
                            if (digits > static_cast<int32_t>(MaxTextLength))
                              throw EVariantError("Text too long");
                            // At least one digit is written even when the script asks for none or
                            // a negative count. The width only pads and never cuts: 255 with 4
                            // digits gives 00FF, with 1 digit FF.
                            if (static_cast<int32_t>(out.size()) < std::max(digits, 1))
                              out.insert(0, std::max(digits, 1) - out.size(), u'0');
                            return out;
                          });
  RegisterLibraryFunction(g, u"StrToIntDef(S: string; Default: Integer): Integer",
                          [](u16string s, int32_t def) {
                            int32_t value = 0;
                            return TextToInteger32(s, value) ? value : def;
                          });
  // Text that cannot be read raises an error quoting it; StrToFloatDef below uses the same parser
  // and returns the default instead.
  RegisterLibraryFunction(g, u"StrToFloat(S: string): Extended", [](const u16string& s) {
    double value = 0;
    if (!TextToFloat(s, value))
      throw EVariantError("'" + common::Utf16ToUtf8(s) + "' is not a valid floating point value");
    return value;
  });
  RegisterLibraryFunction(g, u"StrToFloatDef(S: string; Default: Extended): Extended",
                          [](const u16string& s, double def) {
                            double value = 0;
                            return TextToFloat(s, value) ? value : def;
                          });
  RegisterLibraryFunction(g, u"StrToBool(s: string): boolean",
                          [](u16string s) { return Variant(std::move(s)).AsBoolean(); });
  RegisterDateParsing(g);
  RegisterLibraryFunction(g, u"Trim(s: string): string",
                          [](const u16string& s) { return TrimText(s, true, true); });
  RegisterLibraryFunction(g, u"TrimLeft(s: string): string",
                          [](const u16string& s) { return TrimText(s, true, false); });
  RegisterLibraryFunction(g, u"TrimRight(s: string): string",
                          [](const u16string& s) { return TrimText(s, false, true); });
  RegisterLibraryFunction(
      g, u"FloatToStrF(Value: Extended; Format: integer; Precision, Digits: Integer): string",
      [](double value, int32_t format, int32_t precision, int32_t digits) {
        return FloatToStrFText(value, format, precision, digits);
      });
  // The file-system calls here take an error code so that they report failure through it instead
  // of throwing. A path that is missing or cannot be examined simply counts as no directory.
  RegisterLibraryFunction(g, u"DirectoryExists(Path: string): boolean", [](u16string path) {
    std::error_code ec;
    return std::filesystem::is_directory(PathOf(path), ec);
  });
  // False covers both a name that does not exist and a removal that failed; the script cannot tell
  // them apart.
  RegisterLibraryFunction(g, u"DeleteFile(FileName: string): boolean", [](u16string name) {
    std::error_code ec;
    return std::filesystem::remove(PathOf(name), ec);
  });
  // Missing parent folders are created as well. The function has no result and a failure raises no
  // error, so a script that needs to know has to ask DirectoryExists afterwards.
  RegisterLibraryFunction(g, u"ForceDirectories(Dir: string)", [](u16string dir) {
    std::error_code ec;
    std::filesystem::create_directories(PathOf(dir), ec);
  });
  // Delimiters is a set of single characters, not one separator string, and neighbouring
  // delimiters give empty pieces: "a,;b" split by ",;" gives "a", "" and "b".
  RegisterLibraryFunction(g, u"SplitString(const S, Delimiters: string): array of string",
                          [](u16string s, u16string delimiters) {
                            VarArray a;
                            a.ElementType = varUString;
                            size_t start = 0;
                            // The loop runs one step past the last character so that the final
                            // piece is stored too. Empty text therefore gives one empty element,
                            // and a trailing delimiter gives an empty last one.
                            for (size_t i = 0; i <= s.size(); ++i) {
                              if (i == s.size() || delimiters.find(s[i]) != u16string::npos) {
                                a.Items.push_back(Variant(s.substr(start, i - start)));
                                start = i + 1;
                              }
                            }
                            return Variant::OfArray(std::move(a));
                          });
}

void RegisterMath(THtScriptParser& g) {
  // The range is tested before the cast because converting a double that does not fit an int32_t
  // is undefined in C++. Ceil and Floor round first and pass the rounded value, so the test
  // applies to the number that is returned.
  auto whole = [](double x) {
    if (!FitsInteger32(x))
      throw EVariantError("Invalid floating point operation");
    return static_cast<int32_t>(x);
  };
  RegisterLibraryFunction(g, u"Ceil(X: double): integer",
                          [whole](double x) { return whole(std::ceil(x)); });
  RegisterLibraryFunction(g, u"Floor(X: double): integer",
                          [whole](double x) { return whole(std::floor(x)); });
  RegisterLibraryFunction(g, u"Power(Base, Exponent: Extended): Extended",
                          [](double b, double e) { return std::pow(b, e); });
  // NaN fails both comparisons and gives 0.
  RegisterLibraryFunction(g, u"Sign(AValue: double): integer", [](double v) {
    return v > 0 ? 1 : v < 0 ? -1 : 0;
  });
  RegisterLibraryFunction(
      g, u"RoundTo(const AValue: Extended; const ADigit: integer = -2): extended", RoundToDigit);
  RegisterLibraryFunction(
      g, u"SimpleRoundTo(const AValue: Extended; const ADigit: integer = -2): extended",
      [](double value, int32_t digit) {
        const double scale = std::pow(10.0, -digit);
        // Adding 0.5 and taking the floor moves halves upwards: 0.125 with digit -2 becomes 12.5,
        // then 13, then 0.13. RoundTo leaves such halves to RoundHalfEven, so the two functions
        // are not interchangeable.
        return std::floor(value * scale + 0.5) / scale;
      });
}

void RegisterHtmlUtils(THtScriptParser& g) {
  // An empty start never matches, whereas an empty end always does in the next function. No length
  // test is needed: compare shortens the range to what s has, and a shorter text is then unequal.
  auto starts = [](u16string s, u16string start) {
    return !start.empty() && s.compare(0, start.size(), start) == 0;
  };
  // The length test must come first, since the unsigned subtraction would wrap for a text shorter
  // than the ending and compare would throw on that position.
  auto ends = [](u16string s, u16string end) {
    return end.empty() ||
           (s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0);
  };
  RegisterLibraryFunction(g, u"AnsiStartsWith(s, start: string): boolean", starts);
  RegisterLibraryFunction(g, u"StartsWith(s, start: string): boolean", starts);
  RegisterLibraryFunction(g, u"AnsiEndsWith(s, start: string): boolean", ends);
  RegisterLibraryFunction(g, u"EndsWith(s, start: string): boolean", ends);
  RegisterLibraryFunction(g, u"FindChar(c: char; s: string; Start: integer = 1): integer",
                          [](const Variant& c, const u16string& s, int32_t start) {
                            // The character may come as text or as a number, as with Ord. Empty
                            // text makes it search for character 0.
                            const char16_t ch = c.IsString()
                                                    ? (c.RawString().empty() ? 0 : c.RawString()[0])
                                                    : static_cast<char16_t>(c.AsInteger());
                            // Scripts count positions from 1 and C++ from 0, hence the shift here
                            // and back below, which leaves 0 free to mean not found. Looking for b
                            // in "abcb" from 3 starts at index 2, finds index 3 and returns 4. A
                            // start below 1 counts as 1, and one past the end finds nothing.
                            const size_t at =
                                s.find(ch, static_cast<size_t>(std::max(start, 1) - 1));
                            return at == u16string::npos ? 0 : static_cast<int32_t>(at) + 1;
                          });
  RegisterLibraryFunction(g, u"BlankString(s: hstring): boolean",
                          [](u16string s) { return TrimText(s, true, true).empty(); });
  RegisterLibraryFunction(g, u"MonthNameEn(Month: integer): string", [](int32_t m) {
    static const char16_t* const names[] = {u"January",   u"February", u"March",    u"April",
                                            u"May",       u"June",     u"July",     u"August",
                                            u"September", u"October",  u"November", u"December"};
    return m >= 1 && m <= 12 ? u16string(names[m - 1]) : u16string();
  });
  // Days count from Monday as 1 to Sunday as 7; any other number gives empty text.
  RegisterLibraryFunction(g, u"DayNameEn(Month: integer): string", [](int32_t d) {
    static const char16_t* const names[] = {u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat", u"Sun"};
    return d >= 1 && d <= 7 ? u16string(names[d - 1]) : u16string();
  });
  // A decimal comma is turned into a point before parsing, so "3,14" and "3.14" read the same.
  RegisterLibraryFunction(g, u"iStrToFloat(s: string): double", [](u16string s) {
    for (auto& c : s)
      if (c == u',')
        c = u'.';
    return TextToNumber(s);
  });
  // The length argument is kept for the declaration; the whole text is encoded.
  RegisterLibraryFunction(g, u"HTMLEncode(s: hstring; NewLength : integer = -1): string",
                          [](u16string s, int32_t) { return HtmlEncode(s); });
  RegisterLibraryFunction(g, u"HTMLEncodeAttr(s: hstring; NewLength : integer = -1): string",
                          [](u16string s, int32_t) { return HtmlEncode(s); });
  RegisterLibraryFunction(g, u"HtEncodeUrl(s: hstring): hstring", [](u16string s) {
    static const char hex[] = "0123456789ABCDEF";
    u16string out;
    // Escaping works on UTF-8 bytes, so one character can give several escapes: a space becomes
    // %20 and U+00E9 becomes %C3%A9. The bytes must be unsigned, as a negative value would be
    // invalid for isalnum and would index outside the hex table. Slashes, colons and question
    // marks are escaped too, which suits a single part of an address, not a whole one.
    for (unsigned char b : common::Utf16ToUtf8(s)) {
      if (std::isalnum(b) || b == '-' || b == '_' || b == '.' || b == '~') {
        out += static_cast<char16_t>(b);
      } else {
        out += u'%';
        out += static_cast<char16_t>(hex[b >> 4]);
        out += static_cast<char16_t>(hex[b & 15]);
      }
    }
    return out;
  });
  // The colour is taken as a 64-bit number because a cardinal above 2147483647 does not fit an
  // int32_t; the cast then keeps the low 32 bits.
  RegisterLibraryFunction(g, u"HTMLColortoHex(Color: cardinal): string",
                          [](int64_t c) { return ColorHex(static_cast<uint32_t>(c)); });
  RegisterLibraryFunction(g, u"HTMLColortoStr(Color: cardinal): string",
                          [](int64_t c) { return u"#" + ColorHex(static_cast<uint32_t>(c)); });
  RegisterLibraryFunction(g, u"CalcStrCrc32(s: string): cardinal", [](u16string s) {
    // The checksum runs over the UTF-8 form, so it matches one made elsewhere from the same text
    // saved as UTF-8. Empty text gives 0.
    const std::string bytes = common::Utf16ToUtf8(s);
    const uLong crc =
        crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size()));
    // Typed as an unsigned 32-bit value so that checksums with the top bit set do not turn
    // negative.
    return Variant::OfInt(varLongWord, static_cast<uint32_t>(crc));
  });
  RegisterLibraryFunction(
      g, u"StrToDateFmt(s: string; format : string ='dd.mm.yyyy hh:nn:ss'): TDateTime",
      [](u16string s, u16string f) { return TDateTimeValue{ParseDateByPattern(s, f)}; });
  RegisterLibraryFunction(g, u"Base64DecodetoBytes(const s: string): TBytes", [](u16string s) {
    VarArray a;
    a.ElementType = varByte;
    // Reading the decoded bytes as unsigned keeps those from 128 upwards in the range 0 to 255.
    for (unsigned char b : common::Base64Decode(common::Utf16ToUtf8(s)))
      a.Items.push_back(Variant::OfInt(varByte, b));
    return Variant::OfArray(std::move(a));
  });
  // Each character gives one byte, its low eight bits, so U+0416 becomes 0x16 and the rest is
  // lost. For the UTF-8 bytes of a text, a script passes it through UTF8Encode first.
  RegisterLibraryFunction(g, u"StringtoBytes(const s: string): TBytes", [](u16string s) {
    VarArray a;
    a.ElementType = varByte;
    for (char16_t c : s)
      a.Items.push_back(Variant::OfInt(varByte, c & 0xff));
    return Variant::OfArray(std::move(a));
  });
}

} // namespace

// The only function here visible outside the unnamed namespace. The groups above reach the parser
// only through these calls, so a new group has to be added to the list. Date routines come in by
// two ways: RegisterDateUtils here, and two further calls inside RegisterSysUtils.
void RegisterLibraryFunctions(THtScriptParser& g) {
  RegisterSystem(g);
  RegisterSysUtils(g);
  RegisterMath(g);
  RegisterDateUtils(g);
  RegisterHtmlUtils(g);
}

} // namespace qev::client
