// Inc and Dec move every integer type within its own width, as the platform's do: with one
// argument and with a step, at both ends of each type, the value keeping its type. An int64 past
// 32 bits stays exact. A variable declared with the type, and an untyped one holding a value of
// it, move alike.
function AsByte(x: byte): byte; begin result := x; end;
function AsSmallint(x: smallint): smallint; begin result := x; end;
function AsChar(x: char): char; begin result := x; end;
function AsInteger(x: integer): integer; begin result := x; end;
function AsCardinal(x: cardinal): cardinal; begin result := x; end;
function AsInt64(x: int64): int64; begin result := x; end;

// Inc(x), Dec(x), Inc(x, n), Dec(x, n), and the type code the value keeps.
function Steps(x: variant; n: integer): string;
var v: variant;
begin
  v := x; Inc(v); result := IntToStr(v);
  v := x; Dec(v); result := result + ' ' + IntToStr(v);
  v := x; Inc(v, n); result := result + ' ' + IntToStr(v);
  v := x; Dec(v, n); result := result + ' ' + IntToStr(v) + ' ' + IntToStr(VarType(v));
end;

function DeclaredByte(x: byte; n: integer): string;
var v: byte;
begin
  v := x; Inc(v); result := IntToStr(v);
  v := x; Dec(v); result := result + ' ' + IntToStr(v);
  v := x; Inc(v, n); result := result + ' ' + IntToStr(v);
  v := x; Dec(v, n); result := result + ' ' + IntToStr(v) + ' ' + IntToStr(VarType(v));
end;

for x in [AsByte(255), AsByte(0), AsSmallint(32767), AsSmallint(-32768), AsChar(65535),
          AsChar(0), AsInteger(2147483647), AsInteger(-2147483648), AsCardinal(4294967295),
          AsCardinal(0), AsInt64(2147483647), AsInt64(4294967296), AsInt64(9223372036854775807),
          AsInt64(-9223372036854775808)] do
  console.log(Steps(x, 10));
console.log(DeclaredByte(255, 10), '|', DeclaredByte(0, 10));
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
// expect: 0 254 9 245 17 | 1 255 10 246 17
// expect: 4294967297 20
// expect: -2147483648 3
