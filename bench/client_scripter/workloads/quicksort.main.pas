// Sorting with the driving loops in the main program: the recursive quicksort stays a routine
// over the global array; filling and checking run on globals.
var a: array of integer;
    n, i, seed, bad, check: integer;

procedure QSort(lo, hi: integer);
var p, i, j, t: integer;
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

n := 300000;
SetLength(a, n);
seed := 12345;
for i := 0 to n - 1 do
begin
  seed := (seed * 1103 + 12345) mod 1048576;
  a[i] := seed mod 1000000;
end;
QSort(0, n - 1);
bad := 0;
check := 0;
for i := 1 to n - 1 do
begin
  if a[i - 1] > a[i] then
    bad := bad + 1;
  check := (check * 31 + a[i]) mod 1000007;
end;
console.log(IntToStr(bad) + ' ' + IntToStr(check));
