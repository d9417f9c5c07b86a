// Array fill and sum: one pass writes every element, ten passes read them back.
function FillAndSum(): integer;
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
  result := sum;
end;

console.log(FillAndSum());
