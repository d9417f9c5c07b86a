// Writes to elements at an index that is an expression of its own, in a routine whose variables
// live in the compiled frame, in one that hands statements over, and in a loop of the main program
// on globals: the element a typed array converts, a character of a text, an item of a list, an
// index worked out once (a routine in it runs once per write), the error of an index outside the
// bounds and of one that is no number, each at the assignment's line.
var calls: integer;

function Next(i: integer): integer;
begin
  calls := calls + 1;
  result := i + 1;
end;

function Framed(n: integer): string;
var a: array of integer;
    s: string;
    i, c: integer;
begin
  SetLength(a, n);
  c := 1;
  for i := 0 to n - 2 do
    a[i + c] := i * 10 + c;
  a[n - n] := '7';
  a[c * 2] := 2.5;
  s := 'abcd';
  for i := 0 to 1 do
    s[i * 2 + 1] := 'X';
  result := IntToStr(a[0]) + ' ' + IntToStr(a[1]) + ' ' + IntToStr(a[2]) + ' ' + IntToStr(a[n - 1]) +
            ' ' + IntToStr(VarType(a[2])) + ' ' + s;
end;

// Nothing but compiled statements: the index fails inside the frame's code.
procedure PutAt(var a: array of variant; i: string);
begin
  a[i + ''] := 1;
end;

function HandsOver(n: integer): string;
var a: array of variant;
    l: TStringList;
    i: integer;
begin
  SetLength(a, n);
  l := TStringList.Create;
  for i := 0 to n - 1 do
    l.Add('');
  for i := 0 to n - 2 do begin
    a[Next(i)] := i;
    l[n - 1 - i] := IntToStr(i);
  end;
  try
    PutAt(a, '9');
  except
    result := Copy(ExceptionMessage(), 1, 28) + ' | ';
  end;
  try
    PutAt(a, 'x');
  except
    result := result + Copy(ExceptionMessage(), 1, 17) + ' | ';
  end;
  result := result + IntToStr(a[1]) + ' ' + IntToStr(a[n - 1]) + ' ' + l[1] + ' ' + l[n - 1] + ' ' + IntToStr(calls);
  l.Free;
end;

console.log(Framed(5));
console.log(HandsOver(4));
g := [0, 0, 0, 0, 0, 0];
k := 2;
for j := 0 to 3 do
  g[j + k] := g[j] + j + 1;
calls := 0;
for j := 0 to 2 do
  g[Next(j)] := 9;
console.log(g[0], g[1], g[2], g[3], g[4], g[5], calls);
for j := 0 to 1 do
  g[j + 10] := 1;
// expect: 7 1 2 31 3 XbXd
// expect: Array index out of bounds: 9 | Could not convert | 0 2 2 0 3
// expect: 0 9 9 9 4 6 3
// expect error: Array index out of bounds: 10 at line 75
// expect error line:   g[j + 10] := 1;
