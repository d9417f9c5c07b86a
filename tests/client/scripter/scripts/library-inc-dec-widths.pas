// Inc and Dec move every integer type within its own width, as the platform's do: with one
// argument and with a step, at both ends of each type, the value keeping its type. An int64 past
// 32 bits stays exact.
function OfByte(x: byte; n: integer): string;
var v: byte;
begin
  v := x; Inc(v); result := IntToStr(v);
  v := x; Dec(v); result := result + ' ' + IntToStr(v);
  v := x; Inc(v, n); result := result + ' ' + IntToStr(v);
  v := x; Dec(v, n); result := result + ' ' + IntToStr(v) + ' ' + IntToStr(VarType(v));
end;

function OfSmallint(x: smallint; n: integer): string;
var v: smallint;
begin
  v := x; Inc(v); result := IntToStr(v);
  v := x; Dec(v); result := result + ' ' + IntToStr(v);
  v := x; Inc(v, n); result := result + ' ' + IntToStr(v);
  v := x; Dec(v, n); result := result + ' ' + IntToStr(v) + ' ' + IntToStr(VarType(v));
end;

function OfChar(x: char; n: integer): string;
var v: char;
begin
  v := x; Inc(v); result := IntToStr(v);
  v := x; Dec(v); result := result + ' ' + IntToStr(v);
  v := x; Inc(v, n); result := result + ' ' + IntToStr(v);
  v := x; Dec(v, n); result := result + ' ' + IntToStr(v) + ' ' + IntToStr(VarType(v));
end;

function OfInteger(x: integer; n: integer): string;
var v: integer;
begin
  v := x; Inc(v); result := IntToStr(v);
  v := x; Dec(v); result := result + ' ' + IntToStr(v);
  v := x; Inc(v, n); result := result + ' ' + IntToStr(v);
  v := x; Dec(v, n); result := result + ' ' + IntToStr(v) + ' ' + IntToStr(VarType(v));
end;

function OfCardinal(x: cardinal; n: integer): string;
var v: cardinal;
begin
  v := x; Inc(v); result := IntToStr(v);
  v := x; Dec(v); result := result + ' ' + IntToStr(v);
  v := x; Inc(v, n); result := result + ' ' + IntToStr(v);
  v := x; Dec(v, n); result := result + ' ' + IntToStr(v) + ' ' + IntToStr(VarType(v));
end;

function OfInt64(x: int64; n: integer): string;
var v: int64;
begin
  v := x; Inc(v); result := IntToStr(v);
  v := x; Dec(v); result := result + ' ' + IntToStr(v);
  v := x; Inc(v, n); result := result + ' ' + IntToStr(v);
  v := x; Dec(v, n); result := result + ' ' + IntToStr(v) + ' ' + IntToStr(VarType(v));
end;

console.log(OfByte(255, 10));
console.log(OfByte(0, 10));
console.log(OfSmallint(32767, 10));
console.log(OfSmallint(-32768, 10));
console.log(OfChar(65535, 10));
console.log(OfChar(0, 10));
console.log(OfInteger(2147483647, 10));
console.log(OfInteger(-2147483648, 10));
console.log(OfCardinal(4294967295, 10));
console.log(OfCardinal(0, 10));
console.log(OfInt64(2147483647, 10));
console.log(OfInt64(4294967296, 10));
console.log(OfInt64(9223372036854775807, 10));
console.log(OfInt64(-9223372036854775808, 10));
// An untyped variable keeps the type of what it holds.
x := 4294967296;
Inc(x);
console.log(x, VarType(x));
x := MaxInt;
Inc(x);
console.log(x, VarType(x));
// expect: 0 254 9 245 17
// expect: 1 255 10 246 17
// expect: -32768 32766 -32759 32757 2
// expect: -32767 32767 -32758 32758 2
// expect: 0 65534 9 65525 18
// expect: 1 65535 10 65526 18
// expect: -2147483648 2147483646 -2147483639 2147483637 3
// expect: -2147483647 2147483647 -2147483638 2147483638 3
// expect: 0 4294967294 9 4294967285 19
// expect: 1 4294967295 10 4294967286 19
// expect: 2147483648 2147483646 2147483657 2147483637 20
// expect: 4294967297 4294967295 4294967306 4294967286 20
// expect: -9223372036854775808 9223372036854775806 -9223372036854775799 9223372036854775797 20
// expect: -9223372036854775807 9223372036854775807 -9223372036854775798 9223372036854775798 20
// expect: 4294967297 20
// expect: -2147483648 3
