// A running int64 total stepped by a 32-bit integer at both int64 limits: the step that no longer
// fits leaves the compiled path for the general rules, with their result or their error.
function Step(big: int64; step: integer): int64;
var s: int64;
    i: integer;
begin
  s := big;
  for i := 1 to 2 do
    s := s + step;
  result := s;
end;

console.log(Step(-9223372036854775807, -1));
console.log(Step(9223372036854775805, 1));
console.log(Step(2147483647, 2147483647), Step(-2147483648, -2147483648));
console.log(Step(9223372036854775806, 1));
// expect: -9223372036854775808
// expect: 9223372036854775807
// expect: 6442450941 -6442450944
// expect error: Range check error at line 8
// expect error line:     s := s + step;
