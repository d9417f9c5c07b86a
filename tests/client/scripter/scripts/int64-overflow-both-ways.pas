// A 64-bit result that leaves the range fails the same way whichever end it leaves by: stored as
// a whole number, the sum, difference or product past either end is a range error. Untyped, it
// is a double in both directions.
var a, b: int64;
    big, small: int64;
begin
big := 9223372036854775807;
small := -9223372036854775807 - 1;
try b := big + 1; console.log(b); except console.log(Copy(ExceptionMessage(), 1, 17)); end;
try b := small - 1; console.log(b); except console.log(Copy(ExceptionMessage(), 1, 17)); end;
try b := small + (-1); console.log(b); except console.log(Copy(ExceptionMessage(), 1, 17)); end;
try b := big * 2; console.log(b); except console.log(Copy(ExceptionMessage(), 1, 17)); end;
try b := small * 2; console.log(b); except console.log(Copy(ExceptionMessage(), 1, 17)); end;
try b := -small; console.log(b); except console.log(Copy(ExceptionMessage(), 1, 17)); end;
b := small + 1;
a := small;
console.log(b, a, big - 1);
v := big + 1;
w := small - 1;
console.log(VarType(v), VarType(w), v >= big, w < small);
end;
// expect: Range check error
// expect: Range check error
// expect: Range check error
// expect: Range check error
// expect: Range check error
// expect: Range check error
// expect: -9223372036854775807 -9223372036854775808 9223372036854775806
// expect: 5 5 True True
