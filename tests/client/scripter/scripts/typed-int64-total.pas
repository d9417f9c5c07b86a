// A running int64 total in a routine whose variables all live in the compiled frame: 32-bit
// steps wrap before they widen, int64 steps add exactly up to the int64 limits, a step that
// is not a whole number takes the general rules, and the sum past the largest int64 gives the
// general path's result.
function Total(start: int64; step: integer; big: int64; n: integer): int64;
var i: integer;
    s: int64;
    a, b: integer;
begin
  s := start;
  for i := 1 to n do
    s := s + step;
  a := 2147483647;
  b := 1;
  console.log(s);
  s := a + b;
  console.log(s);
  s := big;
  s := s + step;
  result := s;
end;

function Mixed(v: variant): int64;
var s: int64;
begin
  s := 10;
  s := s + v;
  result := s;
end;

function Past(): int64;
var s, one: int64;
begin
  s := 9223372036854775806;
  one := 1;
  s := s + one;
  console.log(s);
  s := s + one;
  result := s;
end;

console.log(Total(2147483640, 3, -9223372036854775807, 5));
console.log(Total(0, -1, 9223372036854775806, 3));
console.log(Mixed(2.4), Mixed('5'), Mixed(-9223372036854775807));
console.log(Past());
// expect: 2147483655
// expect: -2147483648
// expect: -9223372036854775804
// expect: -3
// expect: -2147483648
// expect: 9223372036854775805
// expect: 12 15 -9223372036854775797
// expect: 9223372036854775807
// expect error: Range check error at line 37
// expect error line:   s := s + one;
