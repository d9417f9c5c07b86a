// The compiled routines' inline paths for whole numbers give what the general operators give:
// 32-bit wrap-around at 2147483647 (added, stored, by a literal), div and mod of negative numbers
// and by -1 (the smallest integer divided by -1 widens), and, or and xor, int64 variables around
// 32 bits and at the int64 limits (an int64 parameter given a 32-bit integer widens it, so adding
// to it does not wrap).
function Plus(a, b: integer): integer;
begin
  result := a + b;
end;

function PlusOne(a: integer): variant;
begin
  result := a + 1;
end;

function Quotient(a, b: integer): variant;
begin
  result := a div b;
end;

function Remainder(a, b: integer): variant;
begin
  result := a mod b;
end;

function Bits(a, b: integer): variant;
var x, y, z, w: integer;
begin
  x := a and b;
  y := a or b;
  z := a xor b;
  w := a and 6;
  result := x * 1000000 + y * 10000 + z * 100 + w;
end;

function PlusWide(a: int64; b: integer): int64;
begin
  result := a + b;
end;

function MinusWide(a: int64; b: integer): int64;
begin
  result := a - b;
end;

function TimesWide(a, b: int64): int64;
begin
  result := a * b;
end;

function WidenedSum(from, till: integer): int64;
var s: int64;
    i: integer;
begin
  s := 0;
  for i := from to till do
    s := s + i;
  result := s;
end;

function WrappedInWide(a: integer): int64;
var t: int64;
begin
  t := a + 1;
  result := t;
end;

function WideRest(a: int64): int64;
var t: int64;
begin
  t := a mod 1000;
  t := t + a div 3;
  result := t;
end;

console.log(Plus(2147483647, 1), Plus(-2147483647, -2), PlusOne(2147483647), Plus(5, -7));
console.log(Quotient(-7, 2), Remainder(-7, 2), Quotient(7, -1), Remainder(7, -1));
console.log(VarType(Quotient(-2147483647 - 1, -1)), Quotient(-2147483647 - 1, -1));
console.log(Remainder(-2147483647 - 1, -1), Bits(12, 10));
console.log(WidenedSum(2147483640, 2147483647), WrappedInWide(2147483647));
console.log(PlusWide(2147483647, 1), PlusWide(2147483648, -1), MinusWide(-2147483648, 1),
            VarType(PlusWide(1, 1)));
console.log(PlusWide(9223372036854775806, 1), MinusWide(-9223372036854775807, 1));
console.log(TimesWide(3037000499, 3037000499), TimesWide(4294967296, 2) - 1);
console.log(WideRest(8589934591));
// expect: -2147483648 2147483647 -2147483648 -2
// expect: -3 -1 -7 0
// expect: 20 2147483648
// expect: 0 8140604
// expect: 17179869148 -2147483648
// expect: 2147483648 2147483647 -2147483649 20
// expect: 9223372036854775807 -9223372036854775808
// expect: 9223372030926249001 8589934591
// expect: 2863312121
