// The same code as a script's main program, on globals, and inside a routine, on locals: the main
// program runs compiled as routines do but keeps its globals where the host and other routines can
// see them, so the two forms take different instructions for the same statements. Each form also
// runs with the compiler off; all four must print the same, and what the case expects.
#include "client/scripter/htscriptparse.h"
#include "common/utf.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace qev::client {
namespace {

struct ProgramCase {
  std::string Name;
  std::string Declarations; // without the result, `out: string`, which every case has
  std::string Body;         // leaves its result in `out`
  std::string Expected;
};

std::ostream& operator<<(std::ostream& out, const ProgramCase& c) {
  return out << c.Name;
}

class PrintedLines : public THtScriptDebugger {
public:
  void OnConsoleLog(THtScriptParser&, THtConsoleMessageType, const std::u16string& text) override {
    Lines.push_back(common::Utf16ToUtf8(text));
  }
  std::vector<std::string> Lines;
};

std::string MainProgram(const ProgramCase& c) {
  return "var " + c.Declarations + "\n    out: string;\nbegin\n" + c.Body +
         "\nconsole.log(out);\nend;\n";
}

std::string InsideRoutine(const ProgramCase& c) {
  return "function Run(): string;\nvar " + c.Declarations + "\n    out: string;\nbegin\n" + c.Body +
         "\nresult := out;\nend;\n\nconsole.log(Run());\n";
}

// Read and write hooks of the engine: none, set before the run, or set by the script's `Watch()`
// while it runs. With a hook, the main program reads its globals in their variables: from its
// start, or from where it stands once the hook is set.
enum class THooks { None, BeforeTheRun, FromTheProgram };

// What the script printed, or the message of the error that stopped it.
std::string Printed(const std::string& script, bool compiled, THooks hooks = THooks::None) {
  PrintedLines console;
  THtScriptParser parser(common::Utf8ToUtf16(script));
  parser.CompileRoutines = compiled;
  parser.InstanceDebugger = &console;
  auto watch = [](THtScriptParser& engine) {
    engine.OnGetVar = [](TExVariable&) {};
    engine.OnSetVar = [](TExVariable&) {};
  };
  parser.RegisterMagic(u"Watch", 0,
                       [watch](THtScriptParser& engine, TSlot*, int, Variant&) { watch(engine); });
  if (hooks == THooks::BeforeTheRun)
    watch(parser);
  try {
    parser.Compile();
    parser.Run();
  } catch (const ScriptException& e) {
    return "error: " + common::Utf16ToUtf8(e.Message());
  }
  std::string printed;
  for (const std::string& line : console.Lines)
    printed += (printed.empty() ? "" : "\n") + line;
  return printed;
}

class ProgramForms : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(ProgramForms, PrintTheSameInTheMainProgramAndInARoutine) {
  const ProgramCase& c = GetParam();
  for (const bool compiled : {true, false}) {
    EXPECT_EQ(Printed(MainProgram(c), compiled), c.Expected)
        << "main program, " << (compiled ? "compiled" : "as trees");
    EXPECT_EQ(Printed(InsideRoutine(c), compiled), c.Expected)
        << "inside a routine, " << (compiled ? "compiled" : "as trees");
  }
}

TEST_P(ProgramForms, PrintTheSameInTheMainProgramWithHooksSetBeforeOrWhileItRuns) {
  ProgramCase watched = GetParam();
  watched.Body = "Watch();\n" + watched.Body;
  EXPECT_EQ(Printed(MainProgram(GetParam()), true, THooks::BeforeTheRun), watched.Expected);
  EXPECT_EQ(Printed(MainProgram(watched), true, THooks::FromTheProgram), watched.Expected);
}

// The shapes of the workloads measured against the other engine, made small; the expected
// results were worked out apart from the interpreter.
INSTANTIATE_TEST_SUITE_P(
    Workloads, ProgramForms,
    ::testing::Values(
        ProgramCase{"Int64Loop", "i: integer;\n    s, t: int64;",
                    R"(s := 0;
t := 1;
for i := 1 to 200000 do
begin
  s := s + i;
  t := t * 3 mod 1000000007;
end;
out := IntToStr(s) + ' ' + IntToStr(t);)",
                    "20000100000 646068149"},
        ProgramCase{"Int64LeavesItsRangeEitherWay", "big, s: int64;",
                    R"(big := 9223372036854775807;
s := 0;
out := '';
try s := big + 1; except out := out + 'up '; end;
try s := -big - 2; except out := out + 'down '; end;
s := -big - 1;
out := out + IntToStr(s) + ' ' + IntToStr(big - 1);)",
                    "up down -9223372036854775808 9223372036854775806"},
        ProgramCase{"Modulo", "i, sum, a, x, y, t, g: integer;",
                    R"(sum := 0;
for i := 1 to 20000 do
  sum := (sum + i * 7 mod 13 + i mod 97) mod 1000003;
g := 0;
for a := 1 to 3000 do
begin
  x := a * 31;
  y := 1000;
  while y <> 0 do
  begin
    t := x mod y;
    x := y;
    y := t;
  end;
  g := g + x + x div 7;
end;
out := IntToStr(sum) + ' ' + IntToStr(g);)",
                    "79298 28209"},
        ProgramCase{"ArrayFill", "a: array of integer;\n    i, round, sum, n: integer;",
                    R"(n := 5000;
SetLength(a, n);
for i := 0 to n - 1 do
  a[i] := i * 3 + 1;
sum := 0;
for round := 0 to 2 do
  for i := 0 to n - 1 do
    sum := (sum + a[i]) and 1073741823;
out := IntToStr(sum);)",
                    "112492500"},
        ProgramCase{"Sieve", "flags: array of boolean;\n    n, count, i, k: integer;",
                    R"(n := 1000;
SetLength(flags, n + 1);
for i := 2 to n do
  flags[i] := true;
count := 0;
for i := 2 to n do
  if flags[i] then
  begin
    count := count + 1;
    k := i * i;
    while k <= n do
    begin
      flags[k] := false;
      k := k + i;
    end;
  end;
out := IntToStr(count);)",
                    "168"},
        // Elements written with the array and index in locals or globals: literals and values
        // of the element's type in place, other values by the general rules; a copy of the
        // array taken before stays as it was, also when a procedure statement grew the array.
        ProgramCase{"ElementStores",
                    "flags: array of boolean;\n    a, b: array of integer;\n"
                    "    v: array of string;\n    i, k: integer;\n    t: string;",
                    R"(SetLength(flags, 4);
k := 2;
flags[1] := true;
flags[k] := true;
flags[k + 1] := flags[k];
flags[k] := false;
SetLength(a, 3);
for i := 0 to 2 do
  a[i] := i + 10;
b := a;
SetLength(a, 4);
a[3] := 7;
a[k] := -1;
SetLength(v, 2);
t := 'yz';
v[0] := 'x';
k := 0;
v[k] := t;
t := t + '!';
k := 1;
v[k] := 5;
for i := 0 to 3 do
  if flags[i] then out := out + 'T' else out := out + 'F';
for i := 0 to 3 do
  out := out + ' ' + IntToStr(a[i]);
out := out + ' ' + IntToStr(Length(b)) + ' ' + IntToStr(b[2]) + ' ' + v[0] + ' ' + t + ' ' +
       IntToStr(v[1]);)",
                    "FTFT 10 11 -1 7 3 12 yz yz! 5"},
        ProgramCase{"Mandelbrot",
                    "x, y, iter, inside, total, size: integer;\n"
                    "    cr, ci, zr, zi, zr2, zi2: double;",
                    R"(size := 30;
inside := 0;
total := 0;
for y := 0 to size - 1 do
  for x := 0 to size - 1 do
  begin
    cr := x * 3.0 / size - 2.0;
    ci := y * 2.0 / size - 1.0;
    zr := 0.0;
    zi := 0.0;
    zr2 := 0.0;
    zi2 := 0.0;
    iter := 0;
    while (iter < 100) and (zr2 + zi2 <= 4.0) do
    begin
      zi := 2.0 * zr * zi + ci;
      zr := zr2 - zi2 + cr;
      zr2 := zr * zr;
      zi2 := zi * zi;
      iter := iter + 1;
    end;
    if iter = 100 then
      inside := inside + 1;
    total := total + iter;
  end;
out := IntToStr(inside) + ' ' + IntToStr(total);)",
                    "240 27583"},
        ProgramCase{"DoublesAndIntegers", "d: double;\n    i, k: integer;",
                    R"(d := 0.25;
for i := 1 to 1000 do
  d := d + i / 8;
k := Trunc(d);
out := IntToStr(k) + ' ' + IntToStr(Round(d * 3)) + ' ' + IntToStr(Floor(-d)) + ' ' +
       IntToStr(Ceil(-d));
if d > k then
  out := out + ' more';
i := 7;
d := i;
d := d / 2;
out := out + ' ' + FloatToStr(d) + ' ' + IntToStr(i div 2);)",
                    "62562 187688 -62563 -62562 more 3.5 3"},
        // Operands declared double take instructions of their own, which go the general way for
        // any value that is not a double (a text left in a temporary, a zero divisor).
        ProgramCase{"DoubleOperations",
                    "d, e, f: double;\n    i, n: integer;\n    t, u: boolean;\n    s: string;",
                    R"(s := 'a' + IntToStr(1) + 'b';
d := 1.5;
e := -2.25;
f := d * e + d / e - 0.5;
out := FloatToStr(f) + ' ' + FloatToStr((d - e) * 2.0) + ' ' + s;
n := 0;
for i := 1 to 40 do
begin
  f := f * -1.25 - d;
  e := e + f / 1000.0;
  if f < e then n := n + 1;
  if f >= 0.0 then n := n + 10;
  if (f <> e) and (d <= 1.5) then n := n + 100;
  if (f = e) or (d > 2.0) then n := n + 1000;
  if f > e then n := n + 10000;
  if f <= -1.0 then n := n + 100000;
  t := f = f;
  u := e < -3.0;
  if t and u then n := n + 1000000;
end;
f := f / d;
f := f * e;
e := d + 0.25;
d := e - d;
out := out + ' ' + IntToStr(n) + ' ' + FloatToStr(Round(f * 1000) / 1000.0) + ' ' +
       FloatToStr(d) + ' ' + FloatToStr(f / f);)",
                    "-4.54166666666667 7.5 a1b 9204220 358973.858 0.25 1"},
        // A comparison of doubles that only an "and" or "or" of a condition reads goes straight
        // into its jump; a left operand that is no Boolean takes the general operators (see also
        // scripts/condition-comparisons.pas).
        ProgramCase{"DoubleConditions",
                    "d, e: double;\n    v: variant;\n    i, n: integer;\n    t: boolean;",
                    R"(d := 1.5;
e := 2.5;
n := 0;
t := true;
for i := 1 to 6 do
begin
  if t and (d < e) then n := n + 1;
  if (i > 3) and (d >= e) then n := n + 10;
  if (i > 3) or (d = e) then n := n + 100;
  if (i > 9) or (d <> e) then n := n + 1000;
  d := d + 0.5;
  t := not t;
end;
while (n < 5440) and (d > e) do
  n := n + 2;
out := IntToStr(n);
v := 6;
if v and (d > e) then out := out + ' six';)",
                    "5441 six"},
        // The same for a comparison with a literal: two integers or two characters go straight
        // into the jump, or into the value an and/or hands on along a chain; any other pair (a
        // longer text, an integer on the other side) takes its own way, and an element compared
        // where it stands keeps that way.
        ProgramCase{"LiteralConditions",
                    "s, c: string;\n    a: array of integer;\n    v: variant;\n    i, n: integer;\n"
                    "    t: boolean;",
                    R"(s := 'a9 xu';
n := 0;
t := true;
SetLength(a, 3);
a[1] := 7;
for i := 1 to Length(s) do
begin
  c := s[i];
  if t and (i < 3) then n := n + 1;
  if (c = 'x') or (c = 'u') then n := n + 10;
  if (c >= '0') and (c <= '9') then n := n + 100;
  if t or (c <> 'a') then n := n + 1000;
  if t and (s = 'a9 xu') then n := n + 10000;
  if t and (a[1] = 7) then n := n + 100000;
  if (c = 'a') or (c = 'x') or (c = '9') then n := n + 1000000;
  if (i > 1) and (c <> ' ') and (c <> 'u') then n := n + 10000000;
  t := not t;
end;
out := IntToStr(n);
v := 3;
if v and (n > 5) then out := out + ' three';
if (v or (c = 'u')) or (c = 'q') then out := out + ' four';
if (v and (c = 'u')) and (c = 'u') then out := out + ' one';)",
                    "23335121 three four one"},
        ProgramCase{"TextsSharedAndCopiedOnWrite", "a: array of string;\n    s, t, u, w: string;",
                    R"(SetLength(a, 3);
a[0] := 'one';
a[1] := 'two';
a[2] := a[0];
t := a[1];
t := t + 's';
a[2] := a[2] + '!';
u := a[0];
u[1] := 'O';
s := 'ab';
w := s;
s := s + s + 'c';
out := a[0] + ' ' + a[1] + ' ' + a[2] + ' ' + t + ' ' + u + ' ' + w + ' ' + s + ' ' +
       Format('%3d|%-3s|%.2f', [Length(s), w, 1.5]);)",
                    "one two one! twos One ab ababc   5|ab |1.50"},
        ProgramCase{"CharacterScan",
                    "s, c: string;\n    i, round, vowels, blanks, digits: integer;",
                    R"(s := '';
for i := 0 to 49 do
  s := s + 'Track ' + IntToStr(i) + ' of the quiet evening; ';
vowels := 0;
blanks := 0;
digits := 0;
for round := 1 to 3 do
  for i := 1 to Length(s) do
  begin
    c := s[i];
    if (c = 'a') or (c = 'e') or (c = 'i') or (c = 'o') or (c = 'u') then
      vowels := vowels + 1
    else if c = ' ' then
      blanks := blanks + 1
    else if (c >= '0') and (c <= '9') then
      digits := digits + 1;
  end;
out := IntToStr(Length(s)) + ' ' + IntToStr(vowels) + ' ' + IntToStr(blanks) + ' ' +
       IntToStr(digits);)",
                    "1540 1350 900 270"},
        // Characters read one by one: one below 256 is the lasting text of its character, made
        // at its first read, written over a slot that held a text of its own; one above 255 is a
        // text of its own; a copy changed leaves both alone.
        ProgramCase{"CharactersReadOneByOne", "s, t, c: string;\n    i: integer;",
                    R"(s := 'x€yñ€';
t := '';
for i := 1 to Length(s) do
begin
  c := s[i];
  t := t + c + '|';
  c := c + '!';
  t := t + c;
end;
c := 'long text';
c := s[1];
out := t + ' ' + c + ' ' + IntToStr(Ord(s[2])) + ' ' + s[3] + s[3];)",
                    "x|x!€|€!y|y!ñ|ñ!€|€! x 8364 yy"},
        ProgramCase{"TextSort",
                    "a: array of string;\n    n, i, j, k, seed, bad: integer;\n"
                    "    letters, w, t: string;",
                    R"(letters := 'etaoinshrdlucmfwypvbgkjqxz';
n := 200;
SetLength(a, n);
seed := 4321;
for i := 0 to n - 1 do
begin
  w := '';
  for k := 1 to 3 + seed mod 6 do
  begin
    seed := (seed * 1103 + 12345) mod 1048576;
    w := w + letters[seed mod 26 + 1];
  end;
  a[i] := w;
end;
for i := 1 to n - 1 do
begin
  t := a[i];
  j := i - 1;
  // Both operands of 'and' are evaluated: the scan stops by itself at the front.
  while j >= 0 do
  begin
    if a[j] <= t then
      break;
    a[j + 1] := a[j];
    j := j - 1;
  end;
  a[j + 1] := t;
end;
bad := 0;
for i := 1 to n - 1 do
  if a[i - 1] > a[i] then
    bad := bad + 1;
out := IntToStr(bad) + ' ' + a[0] + ' ' + a[n div 2] + ' ' + a[n - 1];)",
                    "0 abeoew jmyu yzjbeo"},
        ProgramCase{"KeyedLookups",
                    "names: TStringList;\n    values: array of integer;\n"
                    "    n, i, k, q, found, sum: integer;",
                    R"(names := TStringList.Create();
names.Sorted := true;
n := 500;
for i := 0 to n - 1 do
  names.Add('key' + IntToStr(i * 7919 mod 100003));
SetLength(values, names.Count);
for i := 0 to names.Count - 1 do
  values[i] := StrToInt(Copy(names[i], 4, 10));
found := 0;
sum := 0;
for q := 0 to 1999 do
begin
  k := (q mod 700) * 7919 mod 100003;
  i := names.IndexOf('key' + IntToStr(k));
  if i >= 0 then
  begin
    found := found + 1;
    sum := (sum + values[i]) mod 1000003;
  end;
end;
out := IntToStr(found) + ' ' + IntToStr(sum) + ' ' + names[0] + ' ' + names[n - 1];
names.Free;)",
                    "1500 298849 key0 key99798"},
        // Elements read and written at indexes worked out from the board, row and column: the
        // game of life on an 8 x 8 torus for 12 generations, both boards halves of one array.
        ProgramCase{"LifeAtWorkedIndexes",
                    "board: array of integer;\n    size, cells, generation, from, into, r, c, "
                    "row, up, down, left, right, n, seed, count: integer;",
                    R"(size := 8;
cells := size * size;
SetLength(board, 2 * cells);
seed := 1;
for c := 0 to cells - 1 do
begin
  seed := (seed * 75 + 74) mod 65537;
  if seed mod 3 = 0 then
    board[c] := 1;
end;
for generation := 0 to 11 do
begin
  from := (generation mod 2) * cells;
  into := cells - from;
  for r := 0 to size - 1 do
  begin
    row := r * size;
    up := from + ((r + size - 1) mod size) * size;
    down := from + ((r + 1) mod size) * size;
    for c := 0 to size - 1 do
    begin
      left := (c + size - 1) mod size;
      right := (c + 1) mod size;
      n := board[up + left] + board[up + c] + board[up + right] + board[from + row + left] +
           board[from + row + right] + board[down + left] + board[down + c] + board[down + right];
      if (n = 3) or ((n = 2) and (board[from + row + c] = 1)) then
        board[into + row + c] := 1
      else
        board[into + row + c] := 0;
    end;
  end;
end;
count := 0;
for c := 0 to cells - 1 do
  count := count + board[c];
out := IntToStr(count);)",
                    "16"}),
    [](const auto& info) { return info.param.Name; });

} // namespace
} // namespace qev::client
