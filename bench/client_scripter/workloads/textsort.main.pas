// Sorting texts with the driving loops in the main program: the quicksort stays a routine over
// the global array; the words are built and checked on globals.
var a: array of string;
    n, i, k, seed, bad: integer;
    letters, w: string;

procedure QSort(lo, hi: integer);
var i, j: integer;
    p, t: string;
begin
  while lo < hi do
  begin
    p := a[(lo + hi) div 2];
    i := lo;
    j := hi;
    while i <= j do
    begin
      while a[i] < p do
        i := i + 1;
      while a[j] > p do
        j := j - 1;
      if i <= j then
      begin
        t := a[i];
        a[i] := a[j];
        a[j] := t;
        i := i + 1;
        j := j - 1;
      end;
    end;
    if j - lo < hi - i then
    begin
      QSort(lo, j);
      lo := i;
    end
    else
    begin
      QSort(i, hi);
      hi := j;
    end;
  end;
end;

letters := 'etaoinshrdlucmfwypvbgkjqxz';
n := 100000;
SetLength(a, n);
seed := 4321;
for i := 0 to n - 1 do
begin
  w := '';
  for k := 1 to 3 + seed mod 6 do
  begin
    seed := (seed * 1103 + 12345) mod 1048576;
    w := w + letters[seed mod 26 + 1];
  end;
  a[i] := w;
end;
QSort(0, n - 1);
bad := 0;
for i := 1 to n - 1 do
  if a[i - 1] > a[i] then
    bad := bad + 1;
console.log(IntToStr(bad) + ' ' + a[0] + ' ' + a[n div 2] + ' ' + a[n - 1]);
