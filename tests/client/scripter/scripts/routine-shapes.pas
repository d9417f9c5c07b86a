// Routines of every shape the compiled form takes, and some it hands over: operators on mixed
// types, wrap-around, prefix operators, typed and untyped variables, defaults, var parameters,
// nested calls, loops left early, errors caught around a call. Run compiled and as trees, the
// file must print the same.
function Sum(a, b: variant): variant;
begin
  result := a + b;
end;

function Twice(a: variant): variant;
begin
  result := a * 2;
end;

function Same(a, b: variant): boolean;
begin
  result := a = b;
end;

function NotLess(a, b: variant): boolean;
begin
  result := not (a < b);
end;

function Wrap(a: integer): integer;
begin
  result := a * 65536 * 65536 + (a + 2147483647);
end;

function Neg(a: integer): integer;
begin
  result := -a + -(-a) - a;
end;

function Untyped(n: integer): variant;
var x: variant;
begin
  if n > 0 then
    x := n * 1.5
  else
    x := 'none';
  result := x;
end;

function Defaults(a: integer; b: integer = 10; c: string = 'c'): string;
begin
  result := IntToStr(a + b) + c;
end;

function Exchange(var a, b: integer): integer;
var t: integer;
begin
  t := a;
  a := b;
  b := t;
  result := a - b;
end;

function UseSwap(x, y: integer): integer;
var d: integer;
begin
  d := Exchange(x, y);
  result := x * 100 + y * 10 + d;
end;

function Nested(n: integer): integer;
begin
  result := Neg(Wrap(n) - Wrap(n)) + Defaults(n, n) * 0 + n;
end;

function FirstOver(limit: integer): integer;
var i, j: integer;
begin
  result := -1;
  for i := 1 to 10 do
  begin
    j := 0;
    while true do
    begin
      j := j + 1;
      if j > i then
        break;
      if i * j > limit then
      begin
        result := i * 10 + j;
        exit;
      end;
    end;
  end;
end;

function Divide(a, b: integer): integer;
begin
  result := a div b;
end;

function Safe(a, b: integer): string;
begin
  try
    result := IntToStr(Divide(a, b));
  except
    result := 'failed';
  end;
end;

function Flags(a, b: boolean): integer;
var n: integer;
begin
  n := 0;
  if a and b then
    n := n + 1;
  if a or b then
    n := n + 10;
  if a xor b then
    n := n + 100;
  if not a then
    n := n + 1000;
  result := n;
end;

function Floats(x: double): double;
begin
  result := x / 4 + x * x - 1;
end;

function Compare(a, b: string): integer;
begin
  result := 0;
  if a < b then
    result := -1;
  if a > b then
    result := 1;
end;

function Count(n: integer): integer;
var i: integer;
begin
  result := 0;
  repeat
    result := result + 1;
    n := n div 2;
  until n = 0;
  for i := 3 to 2 do
    result := 99;
end;

console.log(Sum(1, 2), Sum('a', 'b'), Sum(2.5, 1), Sum('4', 1), Sum(1, '4'));
console.log(Twice(3), Twice(2.5), Same(1, 1), Same('a', 'b'), NotLess(1, 2), NotLess('b', 'a'));
console.log(Wrap(1), Wrap(3), Neg(5));
console.log(Untyped(3), Untyped(0));
console.log(Defaults(1), Defaults(1, 2), Defaults(1, 2, 'z'));
console.log(UseSwap(1, 2), Nested(7));
console.log(FirstOver(20), FirstOver(1000));
console.log(Safe(7, 2), Safe(7, 0));
console.log(Flags(true, true), Flags(true, false), Flags(false, false));
console.log(Floats(2), Compare('a', 'b'), Compare('b', 'a'), Compare('x', 'x'));
console.log(Count(1), Count(1000));
// expect: 3 ab 3.5 5 5
// expect: 6 5 True False False True
// expect: -2147483648 -2147483646 -5
// expect: 4.5 none
// expect: 11c 3c 3z
// expect: 221 7
// expect: 55 -1
// expect: 3 failed
// expect: 11 110 1000
// expect: 3.5 -1 1 0
// expect: 1 10
