// Elements compared where they are: texts and integers of an array against a variable, a literal
// or another element, on either side of every operator, as a condition and as a value; elements
// of other kinds (a double, a text against a number, a character of a text, an index outside the
// bounds) go the general way, in a routine on its locals and in the main program on globals.
// Characters of a text appended where they are: from another text and from the text itself, into
// a variable that takes texts and one that converts them, and an index outside the text.
var g: array of string;
    gi: array of integer;
    p, t: string;
    i, n: integer;

function Around(const words: string; const p: string): string;
var a: array of string;
    i, before, after, same, first: integer;
begin
  a := SplitString(words, ' ');
  before := 0;
  after := 0;
  same := 0;
  for i := 0 to Length(a) - 1 do
  begin
    // The element on the right of a jump, then inside a value that "not" turns round.
    if p < a[i] then
      after := after + 1;
    if not (a[i] <> p) then
      same := same + 1;
  end;
  for i := 0 to Length(a) - 1 do
    if a[i] < p then
      before := before + 1;
  first := 0;
  while a[first] <> p do
    first := first + 1;
  result := IntToStr(before) + ' ' + IntToStr(same) + ' ' + IntToStr(after) + ' at ' +
    IntToStr(first);
end;

function Mark(x: boolean): string;
begin
  if x then
    result := 'T'
  else
    result := 'F';
end;

function Relations(const a: array of string; const k: integer; const s: string): string;
begin
  result := Mark(a[k] = s) + Mark(a[k] <> s) + Mark(a[k] < s) + Mark(a[k] <= s) +
    Mark(a[k] > s) + Mark(a[k] >= s) + ' ' + Mark(s = a[k]) + Mark(s < a[k]) + Mark(s > a[k]) +
    Mark(s >= a[k]);
end;

function Backwards(const s: string): string;
var i: integer;
    w: string;
begin
  w := '';
  for i := Length(s) downto 1 do
    w := w + s[i];
  w := w + w[1] + w[Length(w)];
  result := w;
end;

console.log(Around('pear apple Fig banana apple cherry', 'apple'));
console.log(Relations(['b', 'B', 'bb'], 0, 'b'), Relations(['b', 'B', 'bb'], 1, 'b'),
  Relations(['b', 'B', 'bb'], 2, 'b'));

// Globals: texts and integers, against variables, literals and each other.
SetLength(g, 4);
g[0] := 'delta';
g[1] := 'alpha';
g[2] := 'charlie';
g[3] := 'bravo';
p := 'charlie';
n := 0;
for i := 0 to 3 do
  if g[i] < p then
    n := n + 1;
console.log(n, g[2] = p, g[0] > g[1], g[1] >= 'alpha', 'bravo' <= g[3], g[3] <> 'bravo');
SetLength(gi, 5);
for i := 0 to 4 do
  gi[i] := (i * 7) mod 5 - 2;
n := 0;
for i := 1 to 4 do
  if gi[i - 1] > gi[i] then
    n := n + 1;
console.log(n, gi[0] = -2, gi[1] < 0, 3 > gi[4], gi[2] >= gi[3], gi[4] <> 1);

// Other kinds take the general rules: a double against an integer element, a number against a
// text element, a variant array's mixed elements, characters of a text.
gi[0] := 2;
console.log(gi[0] < 2.5, gi[0] > 1.5, g[1] = 5);
v := [1, 'one', 2.5, True];
console.log(v[0] < 2, v[1] > 'b', v[2] >= 2, v[1] < 'p', v[3] = True);
t := 'abcab';
n := 0;
for i := 1 to Length(t) do
  if t[i] = 'b' then
    n := n + 1;
console.log(n, t[3] > 'b', 'a' < t[1]);

// An index outside the bounds is the error it always was, and nothing is compared.
try
  if g[4] < p then
    console.log('compared');
except
  console.log('outside:', Copy(ExceptionMessage(), 1, 28));
end;

// Characters appended one by one.
console.log(Backwards('abc'), Backwards('x'));
t := 'ab';
for i := 1 to 3 do
  t := t + t[i];
n := 7;
v := 'q';
v := v + t[2];
console.log(t, v);
try
  t := t + t[10];
except
  console.log('outside:', t);
end;
try
  n := n + t[1];
except
  console.log('not a number:', n);
end;

// A text kept from an array outlives the array.
t := g[3];
SetLength(g, 0);
console.log(t, Length(g));
// expect: 1 2 3 at 1
// expect: TFFTFT TFFT FTTTFF FFTT FTFFTT FTFF
// expect: 2 True True True True False
// expect: 1 True False True True False
// expect: True True False
// expect: True True True True True
// expect: 2 True False
// expect: outside: Array index out of bounds: 4
// expect: cbaca xxx
// expect: ababa qb
// expect: outside: ababa
// expect: not a number: 7
// expect: bravo 0
