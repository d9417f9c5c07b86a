// Array fill and sum in the main program: the array and the counters are globals.
var a: array of integer;
    i, round, sum, n: integer;
begin
  n := 1000000;
  SetLength(a, n);
  for i := 0 to n - 1 do
    a[i] := i * 3 + 1;
  sum := 0;
  for round := 0 to 9 do
    for i := 0 to n - 1 do
      sum := (sum + a[i]) and 1073741823;
  console.log(sum);
end;
