// Element writes in routines whose variables live in the compiled frame: in place when the
// elements take the value as it is, else the assignment's own way (conversions, a text's
// character, a shared array made the variable's own), and the error of an index outside.
procedure Mark(var a: array of integer; i, v: integer);
begin
  a[i] := v;
end;

var x, y: array of integer;
    t: string;

// Nothing but compiled statements here: the variables live in the frame.
procedure Convert(var a: array of integer; var s: string; var b: array of integer; i: integer);
var c: array of integer;
begin
  c := a;
  a[1] := '8';
  a[i] := 3.4;
  s[i] := 'Y';
  c[0] := -1;
  b[0] := c[0];
end;

procedure Put(var a: array of integer; i: integer);
begin
  a[i] := 1;
end;

function Build(n: integer): string;
var i: integer;
    a, b: array of integer;
    c: array of string;
    s: string;
    v: variant;
begin
  SetLength(a, n);
  for i := 0 to n - 1 do
    a[i] := i * 3;
  b := a;
  a[0] := 100;
  a[1] := '7';
  i := 2;
  a[i] := 2.6;
  s := 'abc';
  s[i] := 'X';
  SetLength(c, 2);
  c[1] := s;
  c[0] := 'first';
  v := 5;
  a[3] := v;
  Mark(a, 4, 44);
  Mark(b, 4, 55);
  result := IntToStr(a[0]) + ' ' + IntToStr(a[1]) + ' ' + IntToStr(a[2]) + ' ' + IntToStr(a[3]) +
            ' ' + IntToStr(a[4]) + ' ' + IntToStr(b[0]) + ' ' + IntToStr(b[4]) + ' ' + s + ' ' +
            c[0] + c[1] + ' ' + IntToStr(VarType(a[1]));
end;

console.log(Build(5));
SetLength(x, 3);
SetLength(y, 1);
t := 'abc';
Convert(x, t, y, 2);
console.log(x[0], x[1], x[2], t, y[0]);
Put(x, 3);
// expect: 100 7 3 5 44 0 55 aXc firstaXc 3
// expect: 0 8 3 aYc -1
// expect error: Array index out of bounds: 3 at line 25
// expect error line:   a[i] := 1;
