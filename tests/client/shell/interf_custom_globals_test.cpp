// The global functions every interface's script calls, as scripts call them: the registration
// tables (names, declarations, counts), the results the service's scripts rely on, the script
// errors of calls that cannot mean anything, array functions writing a settings parameter back
// once, the temporary folder that deleteTempFile never leaves, and the script files of
// globals/ with their expected output.
#include "client/cross_controls/funcs.h"
#include "client/cross_controls/funcs.iou.h"
#include "client/scripter/htscriptparse.h"
#include "client/cross_controls/funcs.system.h"
#include "client/services/config_manager.h"
#include "client/services/config_manager.script.h"
#include "client/shell/Interf.custom.globals.h"
#include "client/shell/glob.h"
#include "common/utf.h"
#include "platform/clock.h"
#include "tests/client/shell/script_globals.h"
#include "tests/common/temp_folder.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>

namespace qev::client {
namespace {

namespace fs = std::filesystem;
using common::Utf16ToUtf8;
using common::Utf8ToUtf16;

// Appends the text of console messages to the caller's vector, whatever their type. It holds only
// a reference, so the vector must outlive it.
class RecordingDebugger : public THtScriptDebugger {
public:
  explicit RecordingDebugger(std::vector<std::string>& lines) : fLines(lines) {}
  void OnConsoleLog(THtScriptParser&, THtConsoleMessageType, const std::u16string& text) override {
    fLines.push_back(Utf16ToUtf8(text));
  }

private:
  std::vector<std::string>& fLines;
};

// Lines holds what was printed before the script ended or failed; an empty Error means that it ran
// to its end.
struct TOutcome {
  std::vector<std::string> Lines;
  std::string Error;
};

class ScriptGlobalsTest : public ::testing::Test {
protected:
  // Points the process-wide state the functions read at known values: a fixed random seed, a
  // temporary and a logs folder below fTemp, and the login name that userName() returns without a
  // session. TDirs is saved before Temp is changed, so the destructor can put the whole record
  // back.
  ScriptGlobalsTest() : fTemp("qev_globals_") {
    testing::RegisterScriptGlobalsOnce();
    ProcessRandom().Seed(1234);
    fSavedDirs = TDirs;
    TDirs.Temp = FromFsPath(fTemp.Path() / "tmp");
    fs::create_directories(fTemp.Path() / "tmp");
    SetLogsFolder(FromFsPath(fTemp.Path() / "logs"));
    Library().LastLogin = u"lastone";
  }
  // Runs before fTemp is destroyed, so no global still points into the test's folder when that
  // folder's object goes.
  ~ScriptGlobalsTest() override {
    TDirs = fSavedDirs;
    SetLogsFolder(u"");
    Library().LastLogin.clear();
  }

  // Compiles and runs a script in a parser of its own, so variables do not carry over between
  // calls. The bind callback runs before Compile, so objects it sets are known to the compiler.
  // Errors of either step end up in Error. The debugger is declared before the parser that points
  // to it, and so outlives it.
  static TOutcome Run(const std::u16string& text, bool compiled = true,
                      const std::function<void(THtScriptParser&)>& bind = {}) {
    TOutcome outcome;
    RecordingDebugger debugger(outcome.Lines);
    THtScriptParser p(text);
    p.CompileRoutines = compiled;
    p.InstanceDebugger = &debugger;
    if (bind)
      bind(p);
    try {
      p.Compile();
      p.Run();
    } catch (const std::exception& e) {
      outcome.Error = e.what();
    }
    return outcome;
  }
  // What console.log prints for one expression; the error's message when it fails.
  static std::string Value(const std::u16string& expression) {
    // Only the first printed line is returned. "(nothing)" keeps a script that printed no line
    // apart from one that printed an empty text.
    const TOutcome outcome = Run(u"console.log(" + expression + u");");
    if (!outcome.Error.empty())
      return "error: " + outcome.Error;
    return outcome.Lines.empty() ? "(nothing)" : outcome.Lines.front();
  }

  common::testing::TTempFolder fTemp;
  TDirsRecord fSavedDirs;
};

// The raw-argument functions as the library registers them: lib_qev_registrations_test.cpp.
TEST_F(ScriptGlobalsTest, EveryTypedFunctionIsRegistered) {
  THtScriptGlobal& global = GetScriptGlobal();
  // The count is pinned, so adding or removing a raw-argument function means changing this number
  // too.
  EXPECT_EQ(InterfaceGlobalFunctions().size(), 51u);
  // The typed ones, ours and the toolkit's, by the names their declarations give.
  std::vector<std::u16string_view> typed(InterfaceTypedFunctions().begin(),
                                         InterfaceTypedFunctions().end());
  // These names end in "(" like the start of a declaration, so the loop below can cut both kinds
  // in the same way.
  for (std::u16string_view toolkit :
       {u"openUrl(", u"openFile(", u"getVersion(", u"getBitDepth(", u"ShowMessage(",
        u"ShowMessageErr("})
    typed.push_back(toolkit);
  for (std::u16string_view declaration : typed) {
    // The name is what stands before the first parenthesis: "openUrl(" gives "openUrl", which is
    // then lowered for the lookup.
    const std::u16string name(declaration.substr(0, declaration.find(u'(')));
    EXPECT_NE(global.FindProcedure(LowerName(name)), nullptr) << Utf16ToUtf8(name);
  }
}

TEST_F(ScriptGlobalsTest, ConstantsHoldTheirValues) {
  const std::pair<std::u16string, std::string> cases[] = {
      {u"NOTIFICATION_RATING_CHANGED", "ratingchanged"},
      {u"NOTIFICATION_USER_RATING_CHANGED", "userratingchanged"},
      {u"NOTIFICATION_NOTIFICATION", "notification"},
      {u"g_male", "0"},
      {u"g_female", "1"},
      {u"g_neuter", "2"},
      {u"g_plural", "3"},
      {u"g_yourself", "4"},
      {u"qev_version_num", "16842754"},
      {u"qev_version_str", "1.1.0.2"},
  };
  for (const auto& [name, value] : cases)
    EXPECT_EQ(Value(name), value) << Utf16ToUtf8(name);
}

TEST_F(ScriptGlobalsTest, TextFunctionsGiveWhatScriptsRelyOn) {
  // Several edge cases are fixed here. With limit 2, explode leaves the rest unsplit in the last
  // element, "b,c". A negative start makes copy count from the end, a start of 0 or past the end
  // gives the whole text, and a length that is too long is cut. replace ignores case unless its
  // fourth argument is false, and an empty search text changes nothing. With two arguments, md5
  // hashes the last.
  const std::pair<std::u16string, std::string> cases[] = {
      {u"implode('|', explode(',', 'a,b,c', 2))", "a|b,c"},
      {u"Length(explode(',', 'a,b,c'))", "3"},
      {u"implode('|', explodeV(';', 'x;;y'))", "x||y"},
      {u"implode('-', ['a', Null, 'b'])", "a--b"},
      {u"implodeV('+', [1, 'b', True])", "1+b+True"},
      {u"copy('abcdef', -2)", "ef"},
      {u"copy('abcdef', 9)", "abcdef"},
      {u"copy('abcdef', 0)", "abcdef"},
      {u"copy('abcdef', 2, 3)", "bcd"},
      {u"copy('abcdef', 5, 10)", "ef"},
      {u"replace('Aa', 'a', 'x')", "xx"},
      {u"replace('Aa', 'a', 'x', false)", "xa"},
      {u"replace('Ёлка ёЛКА', 'ЁЛ', '-')", "-ка -КА"},
      {u"replace('abc', '', 'x')", "abc"},
      {u"pos('c', 'abcabc')", "3"},
      {u"pos('z', 'abc')", "0"},
      {u"posex('c', 'abcabc', 4)", "6"},
      {u"posex('c', 'abcabc', 99)", "0"},
      {u"LowerCase('ÄÖÜ ABC')", "äöü abc"},
      {u"UpperCase('ёлка')", "ЁЛКА"},
      {u"LeaveOnlyNumbers('+7 (900) 12-34')", "79001234"},
      {u"extractFileName('C:\\dir/sub\\file.txt')", "file.txt"},
      {u"VarToStr(12.5)", "12.5"},
      {u"BoolToByte(True) + BoolToByte(False)", "1"},
      {u"userName()", "lastone"},
      {u"deBase64(enBase64('line one' + #13#10 + 'ёлка'))", "line one\r\nёлка"},
      {u"md5('abc')", "900150983CD24FB0D6963F7D28E17F72"},
      {u"md5('ignored', 'abc')", "900150983CD24FB0D6963F7D28E17F72"},
      {u"decryptString(encryptString('secret', 'pw'), 'pw')", "secret"},
      {u"userRoleToStr(3) + ' ' + userRoleToStr(9)", "userrole_admin userrole_user"},
      {u"RoomModeToStr(4)", "_app_server_status_closed"},
      {u"RoomModeToStr(128 + 1)", "_app_server_status_waiting"},
      {u"RoomModeToStr(8)", ""},
      // Before the client runs: no session, no main interface.
      {u"getAuthorizationCode()", "0"},
      {u"'[' + getIPAddress() + ']'", "[]"},
      {u"Assigned(qevAr()) or Assigned(main())", "False"},
  };
  for (const auto& [expression, value] : cases)
    EXPECT_EQ(Value(expression), value) << Utf16ToUtf8(expression);
}

TEST_F(ScriptGlobalsTest, EqualsWantsTheLastArgumentsTypeAndValue) {
  // The last argument is the one the others are held against, so 2, 3, 2 fails on the 3. Type
  // counts as well as value: 1 and '1' differ. Fewer than two arguments give False, not an error.
  const std::pair<std::u16string, std::string> cases[] = {
      {u"equals(1, 1)", "True"},        {u"equals(1, '1')", "False"},
      {u"equals(1)", "False"},          {u"equals()", "False"},
      {u"equals(2, 2, 2)", "True"},     {u"equals(2, 3, 2)", "False"},
      {u"equals('a', 'a')", "True"},    {u"equals('a', 'A')", "False"},
      {u"equals(Null, Null)", "True"},  {u"equals(1.5, 1.5)", "True"},
      {u"equals(True, True)", "True"},  {u"equals(nil, nil)", "True"},
  };
  for (const auto& [expression, value] : cases)
    EXPECT_EQ(Value(expression), value) << Utf16ToUtf8(expression);
}

TEST_F(ScriptGlobalsTest, NicknamesGetTheKeyOfTheirFirstFault) {
  // Outer spaces do no harm, and one inner space is allowed. Two separators side by side are a
  // fault even when they differ, as in "a-_bc". A symbol at the end gets the same key as one at
  // the start. The last name has 33 letters.
  const std::pair<std::u16string, std::string> cases[] = {
      {u"Anna", ""},
      {u"  Anna Maria  ", ""},
      {u"ab", "too_short#nickname"},
      {u"-abc", "simbol_begin#nickname"},
      {u"abc.", "simbol_begin#nickname"},
      {u"a  bc", "too_many_whitespaces#nickname"},
      {u"a-_bc", "too_many_whitespaces#nickname"},
      {u"ab$c", "nickname_request#nickname"},
      {u"abcdefghijklmnopqrstuvwxyzabcdefg", "too_long#nickname"},
  };
  for (const auto& [name, key] : cases)
    EXPECT_EQ(Value(u"checkNickname('" + name + u"')"), key) << Utf16ToUtf8(name);
}

TEST_F(ScriptGlobalsTest, CallsWithTooFewArgumentsAreCountMismatchesNotReadsOfOtherSlots) {
  const std::pair<std::u16string, std::string> cases[] = {
      {u"pos('a')", "Parameter count mismatch for function Pos(const Substr, Str: string)"},
      {u"posex('a', 'b')", "Parameter count mismatch for function PosEx("},
      {u"md5()", "Parameter count mismatch for function md5("},
      {u"explode(',')",
       "Parameter count mismatch for function explode(const separator, s: string; limit: "
       "longint = 0): array of string"},
      {u"explodeV(',', 'a', 1, 2)", "Parameter count mismatch for function explodeV("},
      {u"copy('abc')", "Parameter count mismatch for function Copy("},
      {u"arrayAdd(x)", "Parameter count mismatch for function arrayAdd("},
      {u"genderNum('x', 1)", "Parameter count mismatch for function genderNum("},
      {u"addCardsExData()", "Invalid count params: addCardsExData"},
  };
  for (const auto& [call, message] : cases) {
    // x holds a real array, so arrayAdd(x) can fail only for its count. The surrounding
    // console.log would print a line if the call returned a value after all.
    const TOutcome outcome = Run(u"var x: variant; begin x := [1]; console.log(" + call +
                                 u"); end;");
    EXPECT_EQ(outcome.Error.substr(0, message.size()), message) << Utf16ToUtf8(call);
    EXPECT_TRUE(outcome.Lines.empty()) << Utf16ToUtf8(call);
  }
  // Counts the functions define for themselves give their own answers.
  EXPECT_EQ(Run(u"replace('a', 'b');").Error, "");
  // Here a wrong count is not an error: the script gets -1 and has to check for it.
  EXPECT_EQ(Value(u"decodeDate(1)"), "-1");
  EXPECT_EQ(Value(u"decodeTime(1, 2)"), "-1");
}

TEST_F(ScriptGlobalsTest, ArraysOutsideTheirBoundsAreScriptErrorsAndKeepTheArray) {
  // a has the valid indexes 0 and 1, so 2 is the first one past its end. b is never assigned, and
  // even index 0 is out of bounds for it. n holds a number, which gives the other message.
  const std::pair<std::u16string, std::string> cases[] = {
      {u"arrayInsert(a, -1, 9)", "Array index out of bounds: -1"},
      {u"arrayChange(a, 2, 9)", "Array index out of bounds: 2"},
      {u"arrayChange(a, -1, 9)", "Array index out of bounds: -1"},
      {u"arrayDelete(a, 2)", "Array index out of bounds: 2"},
      {u"arrayDelete(b, 0)", "Array index out of bounds: 0"},
      {u"arrayAdd(n, 1)", "Array expected"},
  };
  for (const auto& [call, message] : cases) {
    // The script catches the error itself and then prints a: the first line is the message, the
    // second shows that the failed call left 1,2 untouched.
    const TOutcome outcome =
        Run(u"var a, b, n: variant; begin a := [1, 2]; n := 5; try " + call +
            u"; except console.log(ExceptionMessage()); end; console.log(implode(',', a)); end;");
    // The checks below index both lines, so the test has to stop here if one is missing.
    ASSERT_EQ(outcome.Lines.size(), 2u) << Utf16ToUtf8(call) << " " << outcome.Error;
    EXPECT_EQ(outcome.Lines[0].substr(0, message.size()), message) << Utf16ToUtf8(call);
    EXPECT_EQ(outcome.Lines[1], "1,2") << Utf16ToUtf8(call);
  }
}

TEST_F(ScriptGlobalsTest, ShuffleKeepsTheElementsAndRepeatsForTheSameSeed) {
  // The array is filled with 0 to 19 in order, so any change of order comes from the shuffle.
  const std::u16string script =
      u"var a: array of integer; i: integer; begin for i := 0 to 19 do arrayAdd(a, i); "
      u"arrayShuffle(a); console.log(implode(',', a)); end;";
  // Seeding again before each run restarts the same random sequence; without it the second run
  // would go on where the first one stopped.
  ProcessRandom().Seed(7);
  const TOutcome first = Run(script);
  ProcessRandom().Seed(7);
  const TOutcome second = Run(script);
  ASSERT_EQ(first.Lines.size(), 1u) << first.Error;
  EXPECT_EQ(first.Lines, second.Lines);
  std::vector<int> numbers;
  std::stringstream in(first.Lines[0]);
  for (std::string item; std::getline(in, item, ',');)
    numbers.push_back(std::stoi(item));
  // This relies on the order that seed 7 gives.
  EXPECT_FALSE(std::is_sorted(numbers.begin(), numbers.end()));
  // Once sorted, position i must hold i, so a number overwritten by another shows up.
  std::sort(numbers.begin(), numbers.end());
  for (int i = 0; i < 20; ++i)
    EXPECT_EQ(numbers[static_cast<size_t>(i)], i);
}

TEST_F(ScriptGlobalsTest, ArrayFunctionsWriteASettingsParameterBackOncePerCall) {
  TConfigManager manager(u"test");
  // Traced from [x]: adding y, inserting w at 0 and z at 9 gives w,x,y,z, as an index past the end
  // appends; each call returns the new highest index, 1, 2, 3. The change makes w,X,y,z. The
  // delete returns 4, the length before it, and leaves X,y,z, where z is at 2.
  TConfigParam& param =
      manager.get(u"s").addLocalParam(u"list", cpDynArr, std::vector<Variant>{Variant(u"x")});
  int changes = 0;
  // The handler is set after the parameter got its first value, so only writes made by the script
  // are counted.
  param.OnChanged = TParamNotifyEvent([&changes](TConfigParam&) { ++changes; });
  const TOutcome outcome = Run(
      u"console.log(arrayAdd(p, 'y'), arrayInsert(p, 0, 'w'), arrayInsert(p, 9, 'z'));"
      u"arrayChange(p, 1, 'X'); console.log(arrayDelete(p, 0), implode(',', p.Value));"
      u"console.log(arrayIndexOf(p, 'z'), arrayValueExists(p, 'q'));"
      u"arrayClear(p); console.log(Length(p.Value));",
      true, [&param](THtScriptParser& p) { p.SetObj(u"p", &param); });
  ASSERT_EQ(outcome.Error, "");
  EXPECT_EQ(outcome.Lines,
            (std::vector<std::string>{"1 2 3", "4 X,y,z", "2 False", "0"}));
  // One change for each of the six writing calls: add, two inserts, change, delete and clear. The
  // searches and reads of p.Value add none.
  EXPECT_EQ(changes, 6);
}

// Separators and parent-folder dots are dropped from the name, and what is left is looked up
// directly in the temporary folder. So '..\..\x.txt' means x.txt there, and 'sub/x.txt' means
// subx.txt, not a file inside sub.
TEST_F(ScriptGlobalsTest, DeleteTempFileNeverLeavesTheTemporaryFolder) {
  const fs::path temp = fTemp.Path() / "tmp";
  const fs::path outside = fTemp.Path() / "x.txt";
  const fs::path sub = temp / "sub";
  fs::create_directories(sub);
  for (const fs::path& file : {temp / "x.txt", outside, temp / "subx.txt"})
    std::ofstream(file) << "data";
  EXPECT_EQ(Value(u"deleteTempFile('..\\..\\x.txt')"), "True");
  EXPECT_FALSE(fs::exists(temp / "x.txt"));
  EXPECT_TRUE(fs::exists(outside));
  // The name comes down to x.txt again, which the first call already deleted, so the answer is
  // False although a file of that name still lies one folder up.
  EXPECT_EQ(Value(u"deleteTempFile('../x.txt')"), "False");
  EXPECT_TRUE(fs::exists(outside));
  EXPECT_EQ(Value(u"deleteTempFile('sub/x.txt')"), "True");
  EXPECT_FALSE(fs::exists(temp / "subx.txt"));
  // Nothing left of the name, or a folder's name: the folder stays.
  EXPECT_EQ(Value(u"deleteTempFile('../')"), "False");
  // Dots that meet once the separator between them goes name no parent folder either.
  EXPECT_EQ(Value(u"deleteTempFile('./.')"), "False");
  // An existing folder is refused even though it is empty and could be removed.
  EXPECT_EQ(Value(u"deleteTempFile('sub')"), "False");
  EXPECT_TRUE(fs::exists(sub));
  EXPECT_TRUE(fs::exists(temp));
}

TEST_F(ScriptGlobalsTest, DatesDecodeIntoVariablesAndInvalidPartsGiveTheClocksNowOrZero) {
  // decodeDate and decodeTime work both ways: given the parts they build a value, given a value
  // and variables they split it. Adding 2 to a time adds whole days, and the time of day stays 13
  // 5 7 250. Hour 24 is invalid and gives 0. The second of January 1970 is one day, 86400 seconds,
  // after the epoch.
  const TOutcome outcome = Run(
      u"var y, m, d, h, n, s, ms: integer; begin "
      u"decodeDate(decodeDate(2024, 2, 29), y, m, d); console.log(y, m, d);"
      u"decodeTime(decodeTime(13, 5, 7, 250) + 2, h, n, s, ms); console.log(h, n, s, ms);"
      u"console.log(decodeTime(24, 0, 0, 0), DateTimeToUnix(decodeDate(1970, 1, 2)));"
      u"console.log(DateTimeToUnix(UnixToDateTime(1700000000)));"
      u"console.log(DateTimeToUnix(decodeDate(2023, 2, 29))); end;");
  ASSERT_EQ(outcome.Error, "");
  // 2023 has no 29 February, so the script got the clock's present time. It is read here after the
  // run, which matches as long as the test clock has not moved on to another second in between.
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       testing::GlobalsTestClock().WallNow().time_since_epoch())
                       .count();
  EXPECT_EQ(outcome.Lines, (std::vector<std::string>{"2024 2 29", "13 5 7 250", "0 86400",
                                                     "1700000000", std::to_string(now)}));
  // Past the years 1 to 9999 there are no seconds to give.
  EXPECT_EQ(Value(u"DateTimeToUnix(-9.9e300)").substr(0, 40),
            "error: DateTimeToUnix: date out of range");
}

// --- The script files ---------------------------------------------------------------------------

fs::path ScriptFolder() {
  // The environment variable takes precedence over the root built into the test, so the scripts
  // can be read from another source tree.
  const char* root = std::getenv("QEV_SOURCE_DIR");
  return fs::path(root ? root : QEV_TEST_SOURCE_ROOT) / "tests/client/shell/globals";
}

std::vector<std::string> ScriptNames() {
  std::vector<std::string> names;
  std::error_code ec;
  // With the error code, a folder that does not exist gives an empty list instead of an exception
  // while the test parameters are being gathered.
  for (const auto& entry : fs::directory_iterator(ScriptFolder(), ec))
    if (entry.path().extension() == ".pas")
      names.push_back(entry.path().stem().string());
  // Directory order is unspecified; sorting keeps the order of the tests the same everywhere.
  std::sort(names.begin(), names.end());
  return names;
}

class ScriptGlobalsFile : public ScriptGlobalsTest, public ::testing::WithParamInterface<std::string> {};

// "// expect: text" is a console line, "// expect error: text" the start of the message that
// stops the script. Each file runs with its routines compiled and as statement trees.
TEST_P(ScriptGlobalsFile, PrintsWhatItExpects) {
  const std::string text = common::testing::ReadWholeFile(ScriptFolder() / (GetParam() + ".pas"));
  std::vector<std::string> lines;
  std::string error;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // getline leaves the carriage return of a CRLF file on the line, and it would become part of
    // the expected text.
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    // The marker may follow code on the same line, as it is searched for anywhere. 17 and 11 are
    // the lengths of the two markers, including the space after the colon. If a file has several
    // error markers, the last one counts.
    if (const size_t at = line.find("// expect error: "); at != std::string::npos)
      error = line.substr(at + 17);
    else if (const size_t at2 = line.find("// expect: "); at2 != std::string::npos)
      lines.push_back(line.substr(at2 + 11));
  }
  for (const bool compiled : {true, false}) {
    // Both passes start from the same seed, so a script that draws random numbers prints the same
    // lines compiled and as statement trees.
    ProcessRandom().Seed(99);
    const TOutcome outcome = Run(Utf8ToUtf16(text), compiled);
    EXPECT_EQ(outcome.Error.substr(0, error.size()), error) << "compiled " << compiled;
    // With no error expected, the prefix compared above is empty and matches any message, so an
    // unexpected failure is caught only here.
    if (error.empty()) {
      EXPECT_EQ(outcome.Error, "") << "compiled " << compiled;
    }
    EXPECT_EQ(outcome.Lines, lines) << "compiled " << compiled;
  }
}

INSTANTIATE_TEST_SUITE_P(ScriptGlobals, ScriptGlobalsFile, ::testing::ValuesIn(ScriptNames()),
                         [](const auto& info) {
                           std::string name = info.param;
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, so "a-b" becomes "a_b". Two files whose names differ only in
                           // that character would clash.
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

// Guards against a wrong folder: the list would then be empty, and no script would be run at all.
TEST(ScriptGlobalsFolder, HoldsAFilePerGroup) {
  EXPECT_GE(ScriptNames().size(), 5u) << ScriptFolder();
}

} // namespace
} // namespace qev::client
