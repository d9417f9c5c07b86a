// An array given to a var parameter is the caller's own: the routine's writes reach the caller,
// through recursion too (a quicksort), from a local or a global, and also those made before an
// error ends the routine. An array given to a value parameter is a copy, as an assignment makes
// one: its writes stay in the routine, also when the same array is given to both kinds at once.
procedure Exchange(var a: array of integer; i, j: integer);
var t: integer;
begin
  t := a[i];
  a[i] := a[j];
  a[j] := t;
end;

procedure Sort(var a: array of integer; lo, hi: integer);
var i, j, pivot: integer;
begin
  i := lo;
  j := hi;
  pivot := a[(lo + hi) div 2];
  while i <= j do
  begin
    while a[i] < pivot do i := i + 1;
    while a[j] > pivot do j := j - 1;
    if i <= j then
    begin
      Exchange(a, i, j);
      i := i + 1;
      j := j - 1;
    end;
  end;
  if lo < j then Sort(a, lo, j);
  if i < hi then Sort(a, i, hi);
end;

procedure Scribble(a: array of integer);
begin
  a[0] := -1;
  console.log('inside', a[0]);
end;

procedure Both(var a: array of integer; b: array of integer);
begin
  a[0] := 7;
  console.log('both', a[0], b[0], Length(b));
end;

procedure Keep(var a: array of integer; var kept: array of integer);
begin
  kept := a;
  a[1] := 99;
end;

procedure Fail(var a: array of integer);
begin
  a[2] := 42;
  raise Exception.Create('stop');
end;

function Sorted(n: integer): variant;
var a, kept: array of integer;
    i: integer;
    text: string;
begin
  SetLength(a, n);
  for i := 0 to n - 1 do
    a[i] := (i * 7919) mod n;
  Sort(a, 0, n - 1);
  for i := 1 to n - 1 do
    if a[i - 1] > a[i] then
      text := 'unsorted at ' + IntToStr(i);
  Scribble(a);
  Both(a, a);
  console.log('after', a[0], a[1]);
  Keep(a, kept);
  console.log('kept', a[1], kept[1]);
  try
    Fail(a);
  except
    console.log('failed', a[2]);
  end;
  result := text + IntToStr(a[n - 1]);
end;

console.log(Sorted(2000));
g := [3, 1, 2];
Sort(g, 0, 2);
Scribble(g);
console.log(g[0], g[1], g[2]);
// expect: inside -1
// expect: both 7 0 2000
// expect: after 7 1
// expect: kept 99 1
// expect: failed 42
// expect: 1999
// expect: inside -1
// expect: 1 2 3
