// A running int64 total stepped by a 32-bit integer at both int64 limits: the step that no longer
// fits leaves the compiled path for the general rules, whose error is the same in both
// directions.
function Step(big: int64; step: integer): int64;
var s: int64;
    i: integer;
begin
  s := big;
  for i := 1 to 2 do
    s := s + step;
  result := s;
end;

console.log(Step(-9223372036854775806, -1));
console.log(Step(9223372036854775805, 1));
console.log(Step(2147483647, 2147483647), Step(-2147483648, -2147483648));
try
  console.log(Step(-9223372036854775807, -1));
except
  console.log(Copy(ExceptionMessage(), 1, 27));
end;
console.log(Step(9223372036854775806, 1));
// expect: -9223372036854775808
// expect: 9223372036854775807
// expect: 6442450941 -6442450944
// expect: Range check error at line 9
// expect error: Range check error at line 9
// expect error line:     s := s + step;
