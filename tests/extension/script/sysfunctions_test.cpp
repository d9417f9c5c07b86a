// The system library as scripts call it: each case is an expression and the text it prints.
#include "extension/script/sysfunctions.h"
#include "tests/extension/script/script_fixture.h"

namespace qev::ext::script::testing {
namespace {

// One expression of the script language and the line it must print. Many results are chosen to
// tell close rules apart: Round(2.5) + Round(3.5) * 10 gives 42 because halves go to the even
// neighbour (2 + 4 * 10), and Chr(321) gives "A" because only the low byte counts (321 - 256 =
// 65).
struct PrintCase {
  // Goes inside print(...), so it must be a single expression without a semicolon. C++ resolves
  // its escapes first: "\\" reaches the script as one backslash, which the script's own text keeps
  // as it stands.
  const char* expression;
  // Written without the line break that print adds; the test appends it.
  const char* printed;
};

// "héé" and "Ёж" are written in UTF-8 with two bytes per accented or Cyrillic letter.
const PrintCase PrintCases[] = {
    {"FloatToStr(2)", "2.00000"},
    {"FloatToStr(2, 0)", "2"},
    {"FloatToStr(-1, 3)", "-1"},
    {"FloatToStr(1.23456789, 2)", "1.23"},
    {"IntToStr(-12)", "-12"},
    {"BoolToStr(true) + BoolToStr(false)", "-10"},
    {"StrToBool(\"true\")", "True"},
    {"StrToFloat(\"1.5\") + StrToFloat(\"1,25\")", "2.75"},
    {"StrToInt(\" 42 \") + StrToInt64(\"-2\")", "40"},
    {"StrToInt(\"007\") + StrToInt(\"123456789012345678\")", "123456789012345685"},
    {"StrToInt(\"9223372036854775807\")", "9223372036854775807"},
    {"ValidInt(\"99999999999999999999\") || ValidInt(\"12a\") || ValidInt(\"\")", "False"},
    {"VarToStr(2.5)", "2.5"},
    {"Length(\"h\xc3\xa9\xc3\xa9\")", "3"},
    {"Copy(\"h\xc3\xa9\xc3\xa9\", 2, 1)", "\xc3\xa9"},
    {"Copy(\"abc\", 0, 2) + Copy(\"abc\", 3, 9) + Copy(\"abc\", 5, 1)", "abc"},
    {"Pos(\"\xc3\xa9x\", \"h\xc3\xa9\xc3\xa9x\")", "3"},
    {"Pos(\"z\", \"abc\")", "0"},
    {"Uppercase(\"abc \xd1\x91\xd0\xb6 \xc3\xa9\")", "ABC \xd0\x81\xd0\x96 \xc3\x89"},
    {"Lowercase(\"ABC \xd0\x81\xd0\x96\")", "abc \xd1\x91\xd0\xb6"},
    {"Trim(\"  a b \t\")", "a b"},
    {"NameCase(\"jOHN sMITH\")", "John Smith"},
    {"CompareText(\"abc\", \"ABC\")", "0"},
    {"CompareText(\"abc\", \"abd\") < 0", "True"},
    {"Chr(321)", "A"},
    {"Ord(\"A\")", "65"},
    {"Round(2.5) + Round(3.5) * 10", "42"},
    {"Trunc(-2.7)", "-2"},
    {"Int(3.9)", "3"},
    {"Frac(2.25)", "0.25"},
    {"Sqrt(16) + Abs(-1)", "5"},
    {"Round(Sin(Pi / 2) + Cos(0) + Exp(0) + Ln(1) + Tan(0) + ArcTan(0))", "3"},
    {"DaysInMonth(2024, 2)", "29"},
    {"DaysInMonth(2023, 2)", "28"},
    {"DaysInMonth(1900, 2)", "28"},
    {"IsLeapYear(2000)", "True"},
    {"DayOfWeek(EncodeDate(2024, 1, 7))", "1"},
    {"EncodeDate(1899, 12, 30)", "0"},
    {"DateToStr(EncodeDate(2024, 2, 29))", "2024-02-29"},
    {"DateTimeToStr(EncodeDate(2024, 2, 29) + EncodeTime(13, 5, 9, 0))", "2024-02-29 13:05:09"},
    {"FormatDateTime(\"dd.mm.yyyy hh:nn\", EncodeDate(2024, 3, 4) + EncodeTime(7, 8, 0, 0))",
     "04.03.2024 07:08"},
    {"FormatDateTime(\"h:mm\", EncodeTime(7, 8, 0, 0))", "7:08"},
    {"StrToDate(\"2024-03-04\") == EncodeDate(2024, 3, 4)", "True"},
    {"StrToDate(\"04.03.2024\") == EncodeDate(2024, 3, 4)", "True"},
    {"StrToTime(\"13:05\") == EncodeTime(13, 5, 0, 0)", "True"},
    {"DateTimeToStr(StrToDateTime(\"2024-03-04 13:05:09\"))", "2024-03-04 13:05:09"},
    {"ValidDate(\"2024-02-30\")", "False"},
    {"ValidDate(\"2024-01-01 10:00\")", "False"},
    {"ValidDate(EncodeDate(2024, 1, 31)) && !ValidDate(1e9)", "True"},
    {"ValidInt(\"12\") && !ValidInt(\"1.5\") && ValidFloat(\"1.5\") && !ValidFloat(\"x\")", "True"},
    {"Format(\"%d-%s-%.2f-%5s|%-3d|%x\", [7, \"a\", 2.5, \"r\", 1, 255])", "7-a-2.50-    r|1  |FF"},
    {"Format(\"%n%%\", [1234567.891])", "1,234,567.89%"},
    {"FormatFloat(\"#,##0.00\", 1234.5)", "1,234.50"},
    {"FormatFloat(\"0.##\", 2)", "2"},
    {"FormatFloat(\"000\", 7)", "007"},
    {"ExtractFilePath(\"file.txt\")", ""},
    {"ExtractFilePath(\"C:\\dir\\file.txt\")", "C:\\dir\\"},
    {"ExtractFilePath(\"/home/u/file.txt\")", "/home/u/"},
    {"VarType(1) + VarType(\"s\") * 1000", "256003"},
    {"VarType(2.5) + VarType(true) * 100", "1105"},
    {"Length(VarArrayCreate([0, 2], varVariant))", "3"},
    {"varArray + varByRef + varString", "24832"},
    {"Random() >= 0 && Random() < 1", "True"},
    {"Length([1, 2, 3, 4])", "4"},
};

// This class hides the function SystemLibrary() of the enclosing namespace, so a test that wants
// the function has to qualify it. The leading colons of ::testing are needed too, since this code
// itself lies in a namespace named testing.
class SystemLibrary : public ::testing::TestWithParam<PrintCase> {};

TEST_P(SystemLibrary, Prints) {
  // Declared before the engine made from it, so that it is destroyed after the engine.
  FakeHost host;
  auto engine = MakeEngine(host);
  std::string script = std::string("{ print(") + GetParam().expression + "); }";
  EXPECT_EQ(RunScript(*engine, script), std::string(GetParam().printed) + "\n");
}

INSTANTIATE_TEST_SUITE_P(Functions, SystemLibrary, ::testing::ValuesIn(PrintCases));

// Covers routines that write through their parameters, which a single printed expression cannot
// show.
TEST(SystemLibrary, VarParametersAndArrays) {
  FakeHost host;
  auto engine = MakeEngine(host);
  // The date prints as 2024 * 10000 + 12 * 100 + 31 = 20241231 and the time parts as 23 + 59 + 58
  // + 999 = 1139, so a swapped date part shows, while the time is checked only by its sum.
  // Positions start at 1; inserting at 100, past the end, appends, and DeleteStr(t, 1, 6) takes
  // off "hello " with its space.
  EXPECT_EQ(
      RunScript(*engine,
                "{ int y; int m; int d; DecodeDate(EncodeDate(2024, 12, 31), y, m, d); "
                "print(y * 10000 + m * 100 + d); int h; int n; int s; int ms; "
                "DecodeTime(EncodeTime(23, 59, 58, 999), h, n, s, ms); print(h + n + s + ms); "
                "string t = \"world\"; Insert(\"hello \", t, 1); print(t); "
                "Insert(\"!\", t, 100); print(t); DeleteStr(t, 1, 6); print(t); "
                "variant a = [1, 2]; SetLength(a, 4); print(Length(a)); string u = \"abc\"; "
                "SetLength(u, 1); print(u); }"),
      "20241231\n1139\nhello world\nhello world!\nworld!\n4\na\n");
}

// Growing by one element at a time must not copy the whole value each time: the probe
// StorageOf(v) gives where an array's elements or a text's bytes lie, and each script counts how
// often that place changes while the value grows to Grown elements. A value that grows where it
// lies moves only when its room doubles; one copied on every call moves every time.
constexpr int Grown = 4096;
// Doubling from one element reaches 4096 in 12 steps (2^12 = 4096), and growth by half each time
// would take about 21. The limit allows such differences, yet stays far below the thousands of
// moves that a copy on each call would cause.
constexpr int MostMoves = 40;

// The script must print the number of moves on a line of its own before anything else, because the
// test cuts the output at the first line break.
struct GrowthCase {
  const char* name;
  const char* script; // prints the number of moves, then a check of the contents
  // For the arrays filled with their own indexes this is 0 + 1 + ... + 4095 = 4095 * 4096 / 2 =
  // 8386560. A text grown from nothing is all spaces, so its length plus its trimmed length is
  // 4096 + 0.
  const char* contents;
};

// The scripts spell out 4096 themselves, so a change of Grown must be made in them and in the
// expected contents too. GlobalText starts from "x" and counts from 1, so that trimming leaves a
// character which proves the old contents survived.
const GrowthCase GrowthCases[] = {
    {"LocalArray",
     "{ array a = []; int moves = 0; int at = StorageOf(a);"
     "  for (int i = 0; i < 4096; i++) { SetLength(a, i + 1); a[i] = i;"
     "    if (StorageOf(a) != at) { moves++; at = StorageOf(a); } }"
     "  int sum = 0; for (int i = 0; i < Length(a); i++) sum += a[i];"
     "  print(moves); print(sum); }",
     "8386560"},
    {"GlobalArray",
     "array a = []; int moves = 0; int at = StorageOf(a);"
     "for (int i = 0; i < 4096; i++) { SetLength(a, i + 1); a[i] = i;"
     "  if (StorageOf(a) != at) { moves++; at = StorageOf(a); } }"
     "int sum = 0; for (int i = 0; i < Length(a); i++) sum += a[i];"
     "print(moves); print(sum);",
     "8386560"},
    {"ArrayOfARoutine",
     "int moves = 0;"
     "void grow(array &a) { int at = StorageOf(a);"
     "  for (int i = 0; i < 4096; i++) { SetLength(a, i + 1); a[i] = 1;"
     "    if (StorageOf(a) != at) { moves++; at = StorageOf(a); } } }"
     "array g = [];"
     "{ grow(g); print(moves); print(Length(g)); }",
     "4096"},
    {"LocalText",
     "{ string s = \"\"; int moves = 0; int at = StorageOf(s);"
     "  for (int i = 0; i < 4096; i++) { SetLength(s, i + 1);"
     "    if (StorageOf(s) != at) { moves++; at = StorageOf(s); } }"
     "  print(moves); print(Length(s) + Length(Trim(s))); }",
     "4096"},
    {"GlobalText",
     "string s = \"x\"; int moves = 0; int at = StorageOf(s);"
     "for (int i = 1; i < 4096; i++) { SetLength(s, i + 1);"
     "  if (StorageOf(s) != at) { moves++; at = StorageOf(s); } }"
     "print(moves); print(Trim(s) + Length(s));",
     "x4096"},
};

// GoogleTest finds this by the namespace of the argument, so it must stay in the namespace of
// GrowthCase; without it a failure shows the raw bytes of the struct.
void PrintTo(const GrowthCase& c, std::ostream* os) {
  *os << c.name;
}

class SetLengthGrowth : public ::testing::TestWithParam<GrowthCase> {};

TEST_P(SetLengthGrowth, MovesOnlyWhenItsRoomDoubles) {
  FakeHost host;
  auto engine = MakeEngine(host);
  // Added before RunScript, since the scripts call StorageOf by name and that name must be known
  // when they are loaded.
  engine->Own().AddMethod("function StorageOf(v: Variant): Int64", [](Call& c) {
    const Value& v = c.params[0];
    // An array is placed by the address of its elements, a text by the address of its box; any
    // other value gives 0.
    const void* at = v.IsArray()    ? static_cast<const void*>(v.Items().data())
                     : v.IsString() ? static_cast<const void*>(&v.RawBox())
                                    : nullptr;
    // The scripts only compare this number with an earlier one; nothing turns it back into a
    // pointer.
    c.result = Value(static_cast<int64_t>(reinterpret_cast<intptr_t>(at)));
  });
  const std::string printed = RunScript(*engine, GetParam().script);
  const size_t end = printed.find('\n');
  // Without a line break there is no count to read: stopping here shows the output instead of
  // handing stoi a text that may not be a number.
  ASSERT_NE(end, std::string::npos) << printed;
  EXPECT_LE(std::stoi(printed.substr(0, end)), MostMoves) << "grown to " << Grown;
  EXPECT_EQ(printed.substr(end + 1), std::string(GetParam().contents) + "\n");
}

// GoogleTest accepts only letters, digits and underscores in these names and wants them unique,
// which binds the name field of the cases.
INSTANTIATE_TEST_SUITE_P(Values, SetLengthGrowth, ::testing::ValuesIn(GrowthCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Unlike PrintCase, this holds a whole program, and the expected output includes each line break.
struct ScriptCase {
  const char* name;
  const char* script;
  const char* printed;
};

// What growing in place must keep: a value that another variable holds stays as it was, room
// left by shrinking comes back empty (spaces in a text), the characters of a changed text are
// counted again, and a global lent to a library routine is back when the routine fails.
const ScriptCase ResizeCases[] = {
    {"AnAssignedCopyKeepsItsElements",
     "{ array a = [1, 2]; array b = a; SetLength(a, 4); a[0] = 9;"
     "  print(Length(b)); print(b[0]); print(Length(a)); print(VarType(a[3])); }",
     "2\n1\n4\n0\n"},
    {"AGlobalCopyKeepsItsElements",
     "array a = [1, 2]; array b = a;"
     "{ SetLength(a, 3); a[1] = 7; print(Length(b)); print(b[1]); print(a[0] + a[1]); }",
     "2\n2\n8\n"},
    {"AnArrayInsideAnotherStaysAsItWas",
     "{ array outer = [[1, 2]]; array inner = outer[0]; SetLength(inner, 5);"
     "  print(Length(outer[0])); print(Length(inner)); }",
     "2\n5\n"},
    {"ShrinkingThenGrowingLeavesTheNewElementsEmpty",
     "{ array a = [1, 2, 3, 4]; SetLength(a, 1); SetLength(a, 3);"
     "  print(a[0]); print(VarType(a[1]) + VarType(a[2])); SetLength(a, -2); print(Length(a)); }",
     "1\n0\n0\n"},
    {"ShrinkingThenGrowingATextPadsWithSpaces",
     "{ string s = \"abcdef\"; string t = s; SetLength(s, 2); SetLength(s, 4);"
     "  print(\"[\" + s + \"]\"); print(t); }",
     "[ab  ]\nabcdef\n"},
    {"AGlobalTextSharedWithAnotherStaysAsItWas",
     "string s = \"abcdef\"; string t = s; { SetLength(s, 3); print(s + \"|\" + t); }",
     "abc|abcdef\n"},
    {"ACutTextCountsItsCharactersAgain",
     "{ string s = \"h\xc3\xa9\xc3\xa9\"; print(Length(s)); SetLength(s, 3); print(Length(s));"
     "  print(s); string a = \"abcd\"; print(Length(a)); SetLength(a, 6);"
     "  print(Length(a)); print(Copy(a, 4, 2) + \"|\"); }",
     "3\n2\nh\xc3\xa9\n4\n6\nd |\n"},
    {"ANumberBecomesItsTextLengthened",
     "{ variant v = 12; SetLength(v, 4); print(\"[\" + v + \"]\"); }", "[12  ]\n"},
    {"AFailedCallGivesTheGlobalBack",
     "array g = [1, 2];"
     "{ try { SetLength(g, 1000000000); } catch { print(ExceptionMessage); }"
     "  print(Length(g)); print(g[1]); }",
     "Length too large\n2\n2\n"},
    {"AGlobalPassedTwiceIsReadAsItWas",
     "string g = \"abc\"; int n = 5; { Insert(g, g, 2); print(g); Delete(g, 2, 3); print(g);"
     "  Inc(n, 2); Inc(n); print(n); }",
     "aabcbc\nabc\n8\n"},
};

void PrintTo(const ScriptCase& c, std::ostream* os) {
  *os << c.name;
}

class SetLengthValues : public ::testing::TestWithParam<ScriptCase> {};

// SetLength counts a text in bytes while Length counts characters: "héé" has 5 bytes, so cutting
// it to 3 leaves "hé", of length 2. A negative length empties an array. Insert(g, g, 2) must read
// "abc" before changing it, giving a + abc + bc.
TEST_P(SetLengthValues, KeepTheLanguagesSemantics) {
  FakeHost host;
  auto engine = MakeEngine(host);
  EXPECT_EQ(RunScript(*engine, GetParam().script), GetParam().printed);
}

INSTANTIATE_TEST_SUITE_P(Values, SetLengthValues, ::testing::ValuesIn(ResizeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Calling a declared function that has no handler is no error: the script goes on, and the missing
// result joins a text as nothing, leaving just the brackets.
TEST(SystemLibrary, FunctionsWithoutHandlerReturnNothing) {
  FakeHost host;
  auto engine = MakeEngine(host);
  EXPECT_EQ(RunScript(*engine, "{ ShowMessage(\"x\"); print(\"[\" + FormatMaskText(\"a\", \"b\") + "
                               "\"]\"); }"),
            "[]\n");
}

// Both engines are alive at once and start from the same seed. If they shared one generator, the
// second script would continue the first one's sequence and print other numbers.
TEST(SystemLibrary, RandomSequencesBelongToTheirEngine) {
  FakeHost a, b;
  auto first = MakeEngine(a);
  auto second = MakeEngine(b);
  const char* script = "{ print(Random()); print(Random()); }";
  EXPECT_EQ(RunScript(*first, script), RunScript(*second, script));
}

TEST(SystemLibrary, EveryDeclarationReads) {
  // Comparing with an empty list, rather than asking whether it is empty, makes a failure print
  // the declarations' errors.
  EXPECT_EQ(qev::ext::script::SystemLibrary()->Errors(), std::vector<std::string>{});
}

TEST(SystemLibrary, ConstantsAndVariablesAreDeclared) {
  // Built directly rather than by MakeEngine, so the names found here come with every engine,
  // whatever host it has.
  Engine engine;
  EXPECT_EQ(engine.FindGlobal("varString"), GlobalKind::Constant);
  // Looked up in capitals on purpose: global names ignore letter case.
  EXPECT_EQ(engine.GetValue("VARBYREF").ToInt(), 16384);
  EXPECT_EQ(engine.FindGlobal("ExceptionMessage"), GlobalKind::Variable);
  EXPECT_EQ(engine.FindGlobal("Copy"), GlobalKind::HostFunction);
  EXPECT_EQ(engine.FindGlobal("TStringList"), GlobalKind::Class);
}

} // namespace
} // namespace qev::ext::script::testing
