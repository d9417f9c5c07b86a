// The language as algorithm authors write it: each case is a script and the transcript that its
// print() calls must give.
#include "tests/extension/script/script_fixture.h"

namespace qev::ext::script::testing {
namespace {

// Runs small scripts on a fresh engine and fake host and compares what they print with the exact
// text expected. A table pairs each script with its transcript, and one parameterized test takes
// the rows one by one, so a new case needs only a new row. The rows cover conversion between
// types, integer wraparound, text and array indexing, control flow, error handling and calls into
// host objects; several repeat an operation on typed and untyped values to hold both to one
// result. A last test reads the host's own record of calls, which the transcript does not show.
struct Case {
  // Becomes the last part of the test's name, so it must be unique among the rows and consist of
  // letters, digits and underscores. GoogleTest refuses an empty, repeated or otherwise spelled
  // name when it registers the tests. The name plays no part in the run itself.
  const char* name;
  // Script source in UTF-8: any declarations come first, then the main block in braces. Characters
  // outside ASCII are spelled as hex escapes of their bytes, so one accented letter takes two
  // escapes. A C++ hex escape swallows every hex digit after it, so a digit or a letter from a to
  // f right after one needs the literal closed and reopened. Adjacent literals join with nothing
  // between them, so a space that separates tokens has to stand inside the quotes, and a line
  // comment in a script needs its own newline or it hides the code after it.
  const char* script;
  // The whole transcript, not an excerpt: each print() ends its text with a newline, so the last
  // line needs one too. Booleans show as True and False, and a double without a fraction shows no
  // decimal point: 1.5 * 2 gives 3. Host objects write here as well, as when setting
  // sectionMain.cell[1, 2] to 7 adds "cell 1,2=7". Lines stand in the order of execution, which is
  // how a row can prove that something did not run: in f("a") && t("b") the missing b shows that
  // the right operand was skipped.
  const char* expected;
};

// Rules that the rows fix together. Assigning an array shares its elements: after b = a and b[4] =
// -1, the squares 0, 1, 4, 9, 16 in a add up to 13, not 30. Texts are copied: deleting from t
// leaves s whole. Arrays count from 0, texts from 1 and in characters. A plus with a text on
// either side joins, so an integer 3 plus "40" gives "340", stored as 340, while 7 - "40" is -33.
// A double stored in an integer loses its fraction: 2.9 gives 2 and -2.5 gives -2.
const Case Cases[] = {
    {"IntegerArithmeticIsCLike",
     "{ print(7 / 2); print(-7 / 2); print(7 % 3); print(1 + 2 * 3); print((1 + 2) * 3); "
     "print(1 << 4 | 1); print(6 & 3 ^ 1); print(~0); }",
     "3\n-3\n1\n7\n9\n17\n3\n-1\n"},
    {"MixedNumbersGiveDoubles",
     "{ double d = 1.5; print(d * 2); print(7 / 2.0); print(1 + 0.25); }", "3\n3.5\n1.25\n"},
    {"PlusJoinsTexts", "{ string s = \"a\"; s = s + 1 + true; print(s); print(\"x\" + 2.5); }",
     "a1True\nx2.5\n"},
    {"ComparisonsAndLogic",
     "{ print(1 < 2 && 2 < 3); print(1 > 2 || 0); print(!(1 == 1)); print(\"a\" != \"b\"); "
     "print(\"10\" == 10); print(2 <= 2 ? \"yes\" : \"no\"); }",
     "True\nFalse\nFalse\nTrue\nTrue\nyes\n"},
    {"AndOrStopAtTheDecidingOperand",
     "bool t(string s) { print(s); return true; } bool f(string s) { print(s); return false; }\n"
     "{ if (f(\"a\") && t(\"b\")) print(\"no\"); if (t(\"c\") || t(\"d\")) print(\"yes\"); }",
     "a\nc\nyes\n"},
    {"LoopsBreakAndContinue",
     "{ int s = 0; for (int i = 0; i < 10; i++) { if (i == 3) continue; if (i == 6) break; s += i; "
     "}"
     " print(s); int j = 0; while (j < 5) j++; print(j); int k = 10; do { k--; } while (k > 7); "
     "print(k); for (int i = 5; i <= 7; ++i) print(i); }",
     "12\n5\n7\n5\n6\n7\n"},
    {"SwitchFallsThroughUntilBreak",
     "void f(variant v) { switch (v) { case 1: print(\"one\"); case 2: print(\"two\"); break; "
     "case \"x\": print(\"ex\"); break; default: print(\"other\"); } }\n"
     "{ f(1); f(2); f(\"x\"); f(9); }",
     "one\ntwo\ntwo\nex\nother\n"},
    {"IncrementsAndCompoundAssignments",
     "{ int i = 5; int a = i++; int b = ++i; print(a); print(b); print(i); i -= 2; i *= 3; "
     "print(i); double d = 1; d /= 4; print(d); string s = \"x\"; s += \"y\"; print(s); }",
     "5\n7\n7\n15\n0.25\nxy\n"},
    {"TypedLocalsConvertWhatTheyAreGiven",
     "{ int i = \"42\"; string s = 7; bool b = 1; double d = 3; i = 2.9; print(i); print(s + s); "
     "print(b); print(d / 2); }",
     "2\n77\nTrue\n1.5\n"},
    {"RecursionAndReturnValues",
     "int fact(int n) { if (n <= 1) return 1; return n * fact(n - 1); }\n"
     "string twice(string s) { return s + s; }\n{ print(fact(10)); print(twice(\"ab\")); }",
     "3628800\nabab\n"},
    {"ByReferenceParametersWriteBack",
     "void inc(int &x, int by) { x = x + by; by = 0; }\n"
     "int g = 1;\n{ int a = 1; int b = 5; inc(a, b); inc(g, 2); print(a); print(b); print(g); }",
     "6\n5\n3\n"},
    {"GlobalsKeepTheirValueBetweenCalls",
     "int counter = 10; string label;\nvoid bump() { counter++; label = label + \"+\"; }\n"
     "{ bump(); bump(); print(counter); print(label); }",
     "12\n++\n"},
    {"NamesIgnoreLetterCase",
     "int Twice(int N) { RETURN n * 2; }\n{ INT x = twice(4); Print(X); print(inttostr(X)); }",
     "8\n8\n"},
    {"ArraysAndIndexing",
     "{ variant a = [\"a\", \"b\", 3]; print(Length(a)); print(a[1]); a[2] = \"c\"; print(a[2]); "
     "variant e = []; print(Length(e)); string s = \"h\xc3\xa9llo\"; print(s[2]); }",
     "3\nb\nc\n0\n\xc3\xa9\n"},
    {"TryCatchHandlesErrorsAndExposesTheMessage",
     "{ try { print(\"in\"); RaiseException(\"boom\"); print(\"not\"); } catch { "
     "print(ExceptionMessage); } try { int z = 0; print(1 / z); } catch (e) { print(e); } }",
     "in\nboom\nDivision by zero\n"},
    {"FinallyRunsOnErrorReturnAndBreak",
     "int f() { try { return 1; } finally { print(\"f1\"); } return 2; }\n"
     "{ print(f()); for (int i = 0; i < 3; i++) { try { if (i == 1) break; } finally { "
     "print(\"f2\"); } } try { try { RaiseException(\"x\"); } finally { print(\"f3\"); } } catch "
     "{ print(\"caught \" + ExceptionMessage); } }",
     "f1\n1\nf2\nf2\nf3\ncaught x\n"},
    {"ThrowRaisesTheGivenText",
     "{ try { throw \"bad \" + 1; } catch { print(ExceptionMessage); } }", "bad 1\n"},
    {"CommentsAndDefines",
     "// line comment\n#define greeting \"hello\"\n#define answer 42\n/* block\ncomment */\n"
     "{ print(greeting); print(answer + 1); }",
     "hello\n43\n"},
    {"NilAndNull",
     "{ variant v = nil; print(v == 0); print(assigned(nil)); variant n = null; print(n == null); "
     "print(VarType(n)); print(VarType(v)); }",
     "True\nFalse\nTrue\n1\n3\n"},
    {"StringListsThroughConstructorsAndDefaultProperty",
     "{ TStringList l = TStringList.Create(); l.Add(\"b\"); l.Add(\"a=1\"); print(l.Count); "
     "print(l[0]); print(l.Values[\"a\"]); l.Sorted = true; print(l.Strings[0]); "
     "TStringList m = new TStringList; m.CommaText = \"x,\"\"y z\"\"\"; print(m.Count); "
     "print(m[1]); l.Free; }",
     "2\nb\n1\na=1\n2\ny z\n"},
    {"ListsHoldAnyValue",
     "{ TList l = new TList(); l.Add(1); l.Add(\"two\"); l[0] = 5; print(l[0]); print(l.Items[1]); "
     "print(l.IndexOf(\"two\")); print(l.Count); }",
     "5\ntwo\n1\n2\n"},
    {"MethodsCallWithAndWithoutParentheses",
     "{ reaper.Update; reaper.Update(); say.text(\"a\"); say.text(\"b\", true); }",
     "reaper.Update\nreaper.Update\nsay a\nsay b !\n"},
    {"DefaultsMayNameConstantsAndEnumerations",
     "{ say.lang(\"x\"); say.lang(\"y\", g_female, 3); }", "lang x 0 -2147483648\nlang y 1 3\n"},
    {"VarParametersOfHostFunctionsWriteBack",
     "{ int k = 0; int m = 0; print(ParseKeyName(\"Ctrl+A\", k, m)); print(k); print(m); "
     "int n = 5; Inc(n); Inc(n, 10); Dec(n); print(n); string s = \"abc\"; Delete(s, 2, 1); "
     "print(s); }",
     "True\n65\n2\n15\nac\n"},
    {"IndexedPropertiesWithTwoIndexes",
     "{ print(sectionMain.cell[3, 4]); sectionMain.cell[1, 2] = 7; print(sectionMain[5]); }",
     "34\ncell 1,2=7\nitem5\n"},
    {"RoutineReferencesArriveAsNames",
     "void handler(TCommand self, bool &d) { }\n"
     "{ sectionMain.addCmd([\"1\"], &handler); sectionMain.newCmd([\"2\"], nil); print(\"ok\"); }",
     "ok\n"},
    // The short ways for integers, untyped values and array elements give what the full rules do.
    {"IntegersWrapAroundOnOverflow",
     "{ int m = 9223372036854775807; print(m + 1); print(m * 2); int three = 3; print(m * three); "
     "int n = -9223372036854775807 - 1; print(n - 1); print(n / -1); print(n % -1); int k = -1; "
     "print(n / k); print(n % k); print(-n); }",
     "-9223372036854775808\n-2\n9223372036854775805\n9223372036854775807\n"
     "-9223372036854775808\n0\n-9223372036854775808\n0\n-9223372036854775808\n"},
    {"CountingLoopsUpToConstants",
     "{ int c = 0; for (int i = 2147483640; i <= 2147483647; i++) c++; print(c); c = 0; "
     "for (int i = 0; i < 5; i++) { if (i == 1) i = 3; c++; } print(c); c = 0; "
     "for (int i = -3; i < -1; i++) c++; print(c); int j = 0; for (; j < 3; j++) {} print(j); }",
     "8\n3\n2\n3\n"},
    {"MasksWithConstants",
     "{ int x = -5; print(x & 255); print(x & -1); print(x & 0x7FFFFFFF); x &= 3; print(x); "
     "variant v = 6; print(v & 3); }",
     "251\n-5\n2147483643\n3\n2\n"},
    {"ArgumentsBecomeTheTypesOfParametersAndVariablesKeepTheirs",
     "int add(int a, int b) { return a + b; }\nvoid set(variant &x, variant v) { x = v; }\n"
     "{ variant v = \"5\"; double d = 2.7; int i = 4; print(add(v, 2)); print(add(d, i)); "
     "print(add(i, i < 9)); int n = 0; set(n, \"12\"); print(n + 1); string s = \"\"; "
     "set(s, 3); print(s + 4); set(v, 1.5); print(v); }",
     "7\n6\n5\n13\n34\n1.5\n"},
    {"DivisionAndRemainderFollowC",
     "{ int a = -7; int two = 2; int m3 = -3; print(a / 2); print(a % 3); print(a / two); "
     "print(a % m3); print(a % -3); print(7 % -3); int x = 100; x %= 7; x /= 2; print(x); "
     "variant v = 7; print(v % 4); print(v / 2); double d = 2; print(a / d); }",
     "-3\n-1\n-3\n-1\n-1\n1\n1\n3\n3\n-3.5\n"},
    {"VariantsChangeKindInsideALoop",
     "{ variant v = 0; array a = [1, 2, 3, 4]; for (int i = 0; i < 4; i++) { v = v + a[i]; "
     "if (i == 1) a[3] = \"x\"; if (i == 2) v = \"s\"; } print(v); "
     "array b = [3, \"10\", 2.5, true]; int c = 0; for (int i = 0; i < 4; i++) if (b[i] < 5) c++; "
     "print(c); array t = [1, \"20\", 3.7]; int total = 0; int n = 0; "
     "for (int i = 0; i < 3; i++) { n = t[i]; total = total + n; } print(total); "
     "array f = [1, 2]; f[0] = 2.5; f[1] = f[0] + f[1]; print(f[1]); "
     "array g = [0, 1, 2.5, nil]; string s = \"\"; for (int i = 0; i < 4; i++) "
     "s = s + (g[i] ? \"y\" : \"n\"); print(s); "
     "variant w = 1; for (int i = 0; i < 3; i++) { w = w * 2 & 7; if (i == 1) w = 0.5; } "
     "print(w); }",
     "sx\n3\n24\n4.5\nnyyn\n1\n"},
    {"ArrayElementsReadAndWrittenInPlace",
     "{ array a = []; SetLength(a, 5); for (int i = 0; i < 5; i++) a[i] = i * i; "
     "array b = a; b[4] = -1; int s = 0; for (int i = 0; i < 5; i++) s = s + a[i]; print(s); "
     "a[0] = a; print(Length(a[0])); a[0] = 0; variant e = a[1]; a[1] = \"t\"; print(e); }",
     "13\n5\n1\n"},
    {"StringListsIgnoreCaseBeyondAscii",
     "{ TStringList l = new TStringList(); l.Add(\"\xc3\xa9t\xc3\xa9\"); "
     "l.Add(\"\xd0\x81\xd0\xbb\xd0\xba\xd0\xb0\"); l.Add(\"\xc3\x89T\xc3\x89=1\"); "
     "l.Add(\"alpha\"); print(l.IndexOf(\"\xc3\x89T\xc3\x89\")); "
     "print(l.IndexOf(\"\xd1\x91\xd0\xbb\xd0\xba\xd0\xb0\")); print(l.IndexOf(\"ete\")); "
     "print(l.IndexOf(\"ALPHA\")); print(l.IndexOfName(\"\xc3\xa9t\xc3\xa9\")); "
     "print(l.Values[\"\xc3\xa9T\xc3\xa9\"]); l.Sort(); print(l.CommaText); "
     "l.CaseSensitive = true; print(l.IndexOf(\"\xc3\x89T\xc3\x89\")); "
     "print(CompareText(\"\xce\xb1\xce\xb2\", \"\xce\x91\xce\x92\")); }",
     "0\n1\n-1\n3\n2\n1\nalpha,\xc3\xa9t\xc3\xa9,\xc3\x89T\xc3\x89=1,"
     "\xd0\x81\xd0\xbb\xd0\xba\xd0\xb0\n-1\n0\n"},
    {"StringFunctionsCountCharacters",
     "{ string s = \"h\xc3\xa9llo w\xc3\xb6rld\"; print(Copy(s, 2, 4)); print(Pos(\"w\", s)); "
     "Delete(s, 2, 1); print(s); Insert(\"\xc3\xa9\", s, 2); print(s); Insert(\"!\", s, 99); "
     "print(s); print(Length(s)); string t = s; Delete(t, 1, 1); print(s); }",
     "\xc3\xa9llo\n7\nhllo w\xc3\xb6rld\nh\xc3\xa9llo w\xc3\xb6rld\nh\xc3\xa9llo w\xc3\xb6rld!\n"
     "12\nh\xc3\xa9llo w\xc3\xb6rld!\n"},
    {"TextsJoinedAndChangedCountTheirCharacters",
     "{ string s = IntToStr(12) + \"ab\"; print(Length(s)); s = s + \"\xd0\xb6\"; "
     "print(Length(s)); print(s[5]); s += 7; print(Length(s)); string t = Copy(s, 1, 4); "
     "print(t[4]); Insert(\"\xc3\xa9\", t, 2); print(Length(t)); print(t[3]); Delete(t, 2, 1); "
     "print(Length(t)); t = t + t; print(t[8]); string u = 1 + \"\xd0\xb6\"; "
     "print(Length(u)); Delete(s, 1, 4); print(Copy(s, 1, 1)); }",
     "4\n5\n\xd0\xb6\n6\nb\n5\n2\n4\nb\n2\n\xd0\xb6\n"},
    {"GlobalsOfADeclaredTypeConvertWhatTheyAreGiven",
     "int g; string s; double d; bool b;\n"
     "void set() { g = \"5\"; s = 12; d = 3; b = 2; }\n"
     "void put(variant &v) { v = \"7\"; }\n"
     "{ set(); print(g + 1); print(s + 1); print(d / 2); print(b); g = 2.9; print(g); g += 0.6; "
     "print(g); g++; print(g); put(g); print(g + 1); put(s); print(s + 1); "
     "try { g = \"x\"; } catch { print(g); } }",
     "6\n121\n1.5\nTrue\n2\n2\n3\n8\n71\n7\n"},
    {"AVarParameterThatDoesNotConvertLeavesTheVariable",
     "void put(string &v) { v = \"abc\"; }\n"
     "{ int i = 5; try { put(i); } catch { print(ExceptionMessage); } print(i + 1); }",
     "Could not convert \"abc\" to integer\n6\n"},
    {"ConditionsJumpOperandByOperand",
     "bool t(string s) { print(s); return true; } bool f(string s) { print(s); return false; }\n"
     "{ if ((f(\"a\") || t(\"b\")) && (f(\"c\") || f(\"d\"))) print(\"no\"); else "
     "print(\"else\"); if (!(t(\"e\") && f(\"f\")) && t(\"g\")) print(\"yes\"); "
     "int i = 0; while (i < 9 && (i % 4 != 3 || i < 5)) i++; print(i); "
     "int n = 0; for (int k = 0; k < 3 || k == 7; k += 2) n += k; print(n); "
     "do i--; while (i > 2 && i != 4); print(i); int x; if ((x = 3) > 2 && x < 5) print(x); "
     "if (x == 3 ? f(\"h\") : t(\"i\")) print(\"no\"); }",
     "a\nb\nc\nd\nelse\ne\nf\ng\nyes\n7\n2\n4\n3\nh\n"},
    {"DoublesGiveTheSameOnTypedAndGeneralPaths",
     "void show(variant a, variant b) { print(a + b); print(a - b); print(a * b); print(a / b); "
     "print(a < b); print(a <= b); print(a > b); print(a >= b); print(a == b); print(a != b); }\n"
     "{ double x = 0.1; double y = 3; int i = 2; double zero = 0; double nan = zero / zero; "
     "string typed = \"\"; typed = typed + (x * y) + \" \" + (x + i) + \" \" + (i / y) + \" \" + "
     "(-x) + \" \" + (y / zero); print(typed); show(x, y); show(x, i); show(i, x); "
     "show(nan, 1); string j = \"\"; if (nan < 1) j = j + \"<\"; if (nan <= 1) j = j + \"<=\"; "
     "if (nan > 1) j = j + \">\"; if (nan >= 1) j = j + \">=\"; if (nan == nan) j = j + \"==\"; "
     "if (nan != nan) j = j + \"!=\"; print(j); }",
     "0.30000000000000004 2.1 0.6666666666666666 -0.1 INF\n"
     "3.1\n-2.9\n0.30000000000000004\n0.03333333333333333\nTrue\nTrue\nFalse\nFalse\nFalse\nTrue\n"
     "2.1\n-1.9\n0.2\n0.05\nTrue\nTrue\nFalse\nFalse\nFalse\nTrue\n"
     "2.1\n1.9\n0.2\n20\nFalse\nFalse\nTrue\nTrue\nFalse\nTrue\n"
     "NAN\nNAN\nNAN\nNAN\nFalse\nFalse\nTrue\nTrue\nFalse\nTrue\n>>=!=\n"},
    {"IntegersAndDoublesMixInTypedArithmetic",
     "{ double d = 1; int k = 3; string s = \"\"; d += k; s = s + d + \" \"; d *= 2; "
     "s = s + d + \" \"; d -= 0.5; s = s + d + \" \"; k += 1.5; s = s + k + \" \"; d /= k; "
     "s = s + d + \" \"; k -= d; s = s + k + \" \"; if (k < d) s = s + \"<\"; "
     "if (d > 2) s = s + \">\"; if (1 <= d && d != 3) s = s + \"b\"; "
     "if (k == 2.0) s = s + \"=\"; double e = k * 2 + d / 4 - 1; "
     "s = s + e + \" \" + (k / 2.0) + \" \" + (7 / k) + \" \" + (k * 1.5 - d); print(s); }",
     "4 8 7.5 4 1.875 2 b=3.46875 1 3 1.125\n"},
    {"DivisionAndRemainderOnEveryPath",
     "void show(variant a, variant b) { try { print(a / b); print(a % b); } catch { "
     "print(ExceptionMessage); } }\n"
     "{ int least = -9223372036854775807 - 1; int m = -1; int z = 0; int seven = -7; "
     "print(least / m); print(least % m); print(seven / 2); print(seven % 2); "
     "print(seven / -2); print(seven % 3); try { print(seven % z); } catch { "
     "print(ExceptionMessage); } show(least, -1); show(-7, 2); show(7, 0); show(7.5, 2); }",
     "-9223372036854775808\n0\n-3\n-1\n3\n-1\nDivision by zero\n"
     "-9223372036854775808\n0\n-3\n-1\nDivision by zero\n3.75\n1.5\n"},
    {"TextsAreReadByPositionAfterChangesInPlace",
     "{ string s = \"\"; for (int i = 0; i < 40; i++) s = s + \"\xd0\xb6\"; print(s[40]); "
     "s = s + \"\xd1\x8f\"; print(s[41]); print(Length(s)); Delete(s, 1, 39); print(s); "
     "Insert(\"\xf0\x9f\x8e\xb5\", s, 2); print(s[2] + s[3]); print(Length(s)); "
     "string a = \"abc\"; string b = a; b = b + \"d\"; print(a[3] + b[4]); "
     "try { print(a[0]); } catch { print(ExceptionMessage); } "
     "try { print(a[4]); } catch { print(ExceptionMessage); } }",
     "\xd0\xb6\n\xd1\x8f\n41\n\xd0\xb6\xd1\x8f\n\xf0\x9f\x8e\xb5\xd1\x8f\n3\ncd\n"
     "Index out of bounds (0)\nIndex out of bounds (4)\n"},
    {"SortedStringListsFindAsSorted",
     "{ TStringList l = new TStringList(); l.Sorted = true; l.Add(\"b\"); l.Add(\"D\"); "
     "l.Add(\"a\"); l.Add(\"B\"); print(l.CommaText); int i = -1; print(l.Find(\"B\", i)); "
     "print(i); print(l.Find(\"c\", i)); print(i); print(l.IndexOf(\"d\")); "
     "l.CaseSensitive = true; print(l.IndexOf(\"b\")); print(l.Find(\"C\", i)); print(i); "
     "l[0] = \"z\"; print(l.IndexOf(\"z\")); print(l.IndexOf(\"D\")); }",
     "a,b,B,D\nTrue\n1\nFalse\n3\n3\n1\nFalse\n4\n0\n3\n"},
    {"GlobalArraysAreIndexedInPlace",
     "array a = [1, 2, 3]; string t = \"xyz\";\n"
     "void swap(int i, int j) { variant k = a[i]; a[i] = a[j]; a[j] = k; }\n"
     "{ swap(0, 2); array b = a; b[1] = 9; a[0] += 10; a[2]++; print(a[0] + a[1] + a[2]); "
     "print(t[2]); try { a[3] = 0; } catch { print(ExceptionMessage); } }",
     "24\ny\nIndex out of bounds (3)\n"},
    // Loading joins a result and its conversion to an integer: every other kind of result must
    // still be converted (or refused) as before.
    {"IntegerVariablesConvertEveryResult",
     "{ array a = [1, 2.7, \"40\", true, -2.5]; int s = 0; for (int i = 0; i < 5; i++) { "
     "int x = a[i]; s = s + a[i]; print(x); } print(s); int d = 2.5 * 3; int m = 3; "
     "m = m * a[1]; int t = 7 - a[2]; print(d); print(m); print(t); "
     "variant big = 9223372036854775807; int w = big + 1; print(w); "
     "try { int bad = a[0] + \"x\"; print(bad); } catch { print(ExceptionMessage); } "
     "try { int out = a[5]; print(out); } catch { print(ExceptionMessage); } "
     "array b = [\"7\"]; int y = b[0]; print(y); }",
     "1\n2\n40\n1\n-2\n338\n7\n8\n-33\n-9223372036854775808\n"
     "Could not convert \"1x\" to integer\nIndex out of bounds (5)\n7\n"},
    // Loading runs a loop's step and test, an element read and its use (added to a sum, tested,
    // converted to a text) and a constant stored into an element as one instruction each: every
    // other kind of operand, an index out of range and an overflowing step must give what the
    // instructions give apart.
    {"PairedInstructionsKeepTheGeneralRules",
     "{ array a = [1, \"2\", 2.5, true, 9223372036854775807]; int s = 0; "
     "for (int i = 0; i < 5; i++) s = s + a[i]; print(s); "
     "array f = [true, false, 0, 1, 2.5]; string seen = \"\"; "
     "for (int i = 0; i < 5; i++) if (f[i]) seen = seen + i; else seen = seen + \"-\"; "
     "for (int i = 0; i < 5; i++) if (!f[i]) seen = seen + i; print(seen); "
     "array g = []; SetLength(g, 3); for (int i = 0; i < 3; i++) g[i] = true; g[1] = false; "
     "print(g[0] + \" \" + g[1] + \" \" + g[2]); try { g[3] = true; } catch { "
     "print(ExceptionMessage); } string t = \"abc\"; try { t[1] = true; } catch { "
     "print(ExceptionMessage); } try { s = s + a[5]; } catch { print(ExceptionMessage); } "
     "try { if (f[5]) print(\"no\"); } catch { print(ExceptionMessage); } "
     "string steps = \"\"; int step = 3; for (int k = 0; k <= 10; k += step) "
     "steps = steps + k + \" \"; for (int k = 9223372036854775805; k > 0; k += 1) "
     "steps = steps + \"w\"; for (int k = 10; k > 2; k += -4) steps = steps + k; "
     "int n = 0; int limit = 5; while (n < limit && n * n < 10) n++; print(steps + \" \" + n); "
     "string c = \"\"; string text = \"a ab\"; string e = \"\"; for (int i = 1; i <= 4; i++) { "
     "c = text[i]; if (c == \" \") e = e + \"_\"; else if (c == \"a\" || c == \"ab\") "
     "e = e + \"A\"; else e = e + c; } print(e); "
     "string x = \"ab\", y = \"ac\", z = \"\", w = \"a\", v = \"ab\"; "
     "print((x == y) + \" \" + (x == v) + \" \" + (z == \"\") + \" \" + (w == x) + \" \" + "
     "(z != w)); }",
     "-9223372036854775794\n0--3412\nTrue False True\nIndex out of bounds (3)\n"
     "This value cannot be indexed\nIndex out of bounds (5)\nIndex out of bounds (5)\n"
     "0 3 6 9 www106 4\nA_Ab\nFalse True True False True\n"},
    // A constant operand of arithmetic or a comparison on doubles goes into the instruction (on
    // either side of + and *): the results, not-a-number's included, stay those of two slots.
    {"DoubleConstantsGiveWhatDoubleVariablesGive",
     "{ double x = 1.5; double zero = 0; double nan = zero / zero; string s = \"\"; "
     "s = s + (x + 2) + \" \" + (2 + x) + \" \" + (x - 0.5) + \" \" + (3 - x) + \" \" + "
     "(x * 2.0) + \" \" + (2.0 * x) + \" \" + (x / 4) + \" \" + (3 / x) + \" \" + "
     "(0.1 * 3.0 + x); print(s); string j = \"\"; if (x < 2.0) j = j + \"<\"; "
     "if (x <= 1.5) j = j + \"<=\"; if (x > 1) j = j + \">\"; if (x >= 2) j = j + \">=\"; "
     "if (x == 1.5) j = j + \"==\"; if (x != 1.5) j = j + \"!=\"; if (nan < 1.0) j = j + \"a\"; "
     "if (nan <= 1.0) j = j + \"b\"; if (nan > 1.0) j = j + \"c\"; if (nan >= 1.0) j = j + \"d\"; "
     "if (nan == 1.0) j = j + \"e\"; if (nan != 1.0) j = j + \"f\"; bool b = x < 4.0; "
     "bool c = nan > 1.0; bool d = nan == 1.0; print(j + \" \" + b + \" \" + c + \" \" + d); "
     "int k = 0; double z = 0.0; while (k < 10 && z * z <= 4.0) { z = 2.0 * z + 0.25; k++; } "
     "print(IntToStr(k) + \" \" + z); }",
     "3.5 3.5 1 1.5 3 3 0.375 2 1.8\n<<=>==cdf True True False\n4 3.75\n"},
    // Loading runs two instructions on doubles in a row as one: whether the second reads the
    // first's result or not, and whether it writes one of the first's operands, each gives what
    // it gives alone.
    {"DoubleArithmeticInARow",
     "{ double a = 1.5, b = 2.25; double c = a * b + a - b * 0.5; "
     "double d = (a + b) * (a - b) * 2.0; double e = a; e = e * e - b * b + a; double z = 0.5; "
     "for (int i = 0; i < 3; i++) z = z * z + 0.25 - z * 0.5; "
     "print(c + \" \" + d + \" \" + e + \" \" + z); }",
     "3.75 -5.625 -1.3125 0.19140625\n"},
};

// Empty because each run builds its own host and engine, so there is nothing to share between
// rows. The instantiated tests belong to the suite Cases/Language, which is why the plain TEST
// further down can use the bare suite name Language without clashing with this fixture. GetParam()
// has a value only in tests written with TEST_P.
class Language : public ::testing::TestWithParam<Case> {};

// Runs once per row with a new host and engine, so a row does not need an earlier one to have run
// and can be picked alone with a filter. Scripts that raise an error on purpose catch it
// themselves and print the message, so the engine's wording, such as "Index out of bounds (3)" or
// "Division by zero", is part of what is compared: changing a message means changing the rows that
// quote it.
TEST_P(Language, PrintsTheExpectedTranscript) {
  // Declared before the engine that is made from it. Locals are destroyed in reverse order, so the
  // host is still alive while the engine goes away.
  FakeHost host;
  // No unit callbacks are set here, unlike in the generated-texts fixture: the scripts use #define
  // but no #include, so no unit has to be supplied while compiling.
  auto engine = MakeEngine(host);
  // Doubles are compared as printed, so their last digits count: 0.1 * 3 must show
  // 0.30000000000000004. Other rows use values that binary holds exactly, as in 1.5 * 2.25 + 1.5 -
  // 2.25 * 0.5, which is 3.375 + 1.5 - 1.125 = 3.75. The width of integers shows too:
  // 9223372036854775807 + 1 must wrap to -9223372036854775808, and a loop from 2147483640 up to
  // and including 2147483647 must count 8 and end, which a wrapping 32-bit counter could not do.
  EXPECT_EQ(RunScript(*engine, GetParam().script), GetParam().expected);
}

// Without the naming function GoogleTest would number the tests by their place in the table, and
// inserting a row would rename all later ones. With it a test is called, for example,
// Cases/Language.PrintsTheExpectedTranscript/NilAndNull. ValuesIn copies the rows, but a copy
// holds only pointers, so the texts must outlive the run, as string literals do; a row built from
// a temporary std::string would dangle.
INSTANTIATE_TEST_SUITE_P(Cases, Language, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Language, RoutineReferencesAndNilReachTheHostAsText) {
  FakeHost host;
  auto engine = MakeEngine(host);
  // The returned transcript is not needed, as the checks read host.calls. The reference is written
  // &HANDLER while the routine is declared as handler, so one call tests both that the lookup
  // ignores letter case and which spelling reaches the host. The routine's body can stay empty,
  // because only its name is looked at.
  RunScript(*engine, "void handler(TCommand self, bool &d) { }\n"
                     "{ sectionMain.addCmd([\"40001\",\"40002\"], &HANDLER); "
                     "sectionMain.newCmd([\"tools\"], nil); }");
  // Stops the test when a call is missing or there is one too many. The lines below index the
  // vector, and with EXPECT in place of ASSERT they would read past the end of a shorter one.
  ASSERT_EQ(host.calls.size(), 2u);
  // The routine arrives in its declared spelling, handler, and not as HANDLER written at the call.
  // The array of two texts is recorded as [40001,40002], without quotes and without a space after
  // the comma.
  EXPECT_EQ(host.calls[0], "addCmd [40001,40002] handler");
  // A nil in the routine's place is recorded as 0, not as an empty text. The script passes newCmd
  // only two arguments, so what follows the 0 does not come from the script. The three blanks
  // before -1 are part of the comparison, and the generated-texts test expects the same ending
  // after a named routine.
  EXPECT_EQ(host.calls[1], "newCmd [tools] 0   -1");
}

} // namespace
} // namespace qev::ext::script::testing
