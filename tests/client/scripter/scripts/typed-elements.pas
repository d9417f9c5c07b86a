// Elements read in a compiled routine: numbers and Booleans in place, texts, nested arrays and
// characters of a text by the general path, an index that is no 32-bit integer converted, and an
// index past the end stopping the script with the general path's error.
var a: array of integer;

function Sum(var a: array of integer; count: integer): integer;
var i: integer;
begin
  result := 0;
  for i := 0 to count - 1 do
    result := result + a[i];
end;

function Kinds(): string;
var d: array of double;
    b: array of boolean;
    t: array of string;
    v: array of variant;
    s: string;
    k: int64;
begin
  SetLength(d, 2);
  d[1] := 2.5;
  SetLength(b, 1);
  b[0] := true;
  SetLength(t, 1);
  t[0] := 'pear';
  SetLength(v, 2);
  v[0] := 4294967296;
  v[1] := t;
  s := 'abc';
  k := 1;
  result := FloatToStr(d[1] * 2) + ' ' + IntToStr(VarType(b[0])) + ' ' + t[0] + ' ' + s[2] +
            ' ' + IntToStr(VarType(v[0])) + ' ' + v[1][0] + ' ' + FloatToStr(d[k] + 1);
end;

SetLength(a, 3);
a[0] := 2147483647;
a[1] := 1;
a[2] := 5;
console.log(Sum(a, 3), Kinds());
console.log(Sum(a, 4));
// expect: -2147483643 5 11 pear b 20 pear 3.5
// expect error: Array index out of bounds: 3
