// "v := v + a + b + ..." grows v where it is while every part is a text. A chain that stops midway
// (an error in a later part) leaves v as it was, a part that is no text goes on by the general
// rules, and a text v shares with another variable is copied first.
function Build(n: integer): string;
var s: string;
    i: integer;
begin
  s := '';
  for i := 1 to n do
    s := s + '<' + IntToStr(i) + '>';
  result := s;
end;
function Fail(): string;
begin
  raise Exception.Create('inner');
end;
function Stops(): string;
var s: string;
    a: array of string;
begin
  s := 'kept';
  SetLength(a, 1);
  a[0] := 'x';
  try
    s := s + a[0] + a[5] + 'never';
  except
    console.log(Copy(ExceptionMessage(), 1, 28));
  end;
  try
    s := s + 'y' + Fail() + 'never';
  except
    console.log(ExceptionMessage());
  end;
  result := s;
end;
function Mixed(): variant;
var s: variant;
begin
  s := '1';
  s := s + '2' + 5;
  result := s;
end;
function Shared(): string;
var s, t: string;
begin
  s := 'ab';
  t := s;
  s := s + 'c' + 'd';
  result := t + '/' + s;
end;
console.log(Build(5), Stops(), Mixed(), Shared());
g := 'x';
h := 'q';
g := g + 'y' + h + 'z';
console.log(g, h);
// expect: Array index out of bounds: 5
// expect: inner
// expect: <1><2><3><4><5> kept 17 ab/abcd
// expect: xyqz q
