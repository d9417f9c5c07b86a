// A parameter takes its declared type on entry, as a variable takes it on assignment: an int64
// parameter given 32-bit integers adds in 64 bits, a double parameter given an integer is a
// double (so "/" and "div" keep their meaning, and VarType says so), an int64 var parameter
// hands its widened value back, and a default of a declared parameter is converted alike.
function Sum(a, b: int64): int64;
begin
  result := a + b;
end;

function SumVariant(a, b: int64): variant;
begin
  result := a + b;
end;

function Kinds(a: int64; d: double): variant;
begin
  result := IntToStr(VarType(a)) + ' ' + IntToStr(VarType(d));
end;

function Halves(x: double): variant;
begin
  result := x / 2;
end;

function Square(x: int64): int64;
var t: int64;
begin
  t := x * x;
  result := t;
end;

procedure Grow(var n: int64);
begin
  n := n + 1;
end;

function Defaulted(a: int64 = 2147483647): variant;
begin
  result := a + 1;
end;

var w;
console.log(Sum(2147483647, 1), SumVariant(2147483647, 1), Sum(-2147483647 - 1, -1));
console.log(Kinds(1, 1), Halves(3), VarType(Halves(4)));
console.log(Square(65536), Square(-2147483647 - 1));
w := 2147483647;
Grow(w);
console.log(w, VarType(w));
console.log(Defaulted(), Defaulted(-2147483647 - 1) - 1);
// expect: 2147483648 2147483648 -2147483649
// expect: 20 5 1.5 5
// expect: 4294967296 4611686018427387904
// expect: 2147483648 20
// expect: 2147483648 -2147483648
