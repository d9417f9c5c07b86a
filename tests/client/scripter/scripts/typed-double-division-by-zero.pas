// A zero divisor of two doubles stops the script as the general path does, by the variable's
// value or by the literal, whichever way the quotient is stored, and where two operations run as
// one the divisor of either.
function Ratio(a, b: double): double;
var q: double;
begin
  q := a * 2.0;
  result := q / b + a / 4.0;
end;

function Halved(a: double): double;
var q: double;
begin
  q := a;
  q := q / 0.0;
  result := q;
end;

function DividedFirst(a, b: double): double;
var q: double;
begin
  q := a / b * 2.0;
  result := q;
end;

function DividedSecond(a, b: double): double;
var q: double;
begin
  q := a * 2.0 / b;
  result := q - 1.0;
end;

console.log(Ratio(3.0, 2.0));
try
  console.log(Halved(1.0));
except
  console.log(Copy(ExceptionMessage(), 1, 16));
end;
console.log(DividedFirst(3.0, 2.0), DividedSecond(3.0, 2.0));
try
  console.log(DividedFirst(1.0, 0.0));
except
  console.log('first: ' + Copy(ExceptionMessage(), 1, 16));
end;
try
  console.log(DividedSecond(1.0, 0.0));
except
  console.log('second: ' + Copy(ExceptionMessage(), 1, 16));
end;
console.log(Ratio(7.0, 0.0));
// expect: 3.75
// expect: Division by zero
// expect: 3 2
// expect: first: Division by zero
// expect: second: Division by zero
// expect error: Division by zero
// expect error line:   result := q / b + a / 4.0;
