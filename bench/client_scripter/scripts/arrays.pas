function Bench(): integer;
var i: integer;
    a: array of integer;
begin
  SetLength(a, 1000000);
  for i := 0 to 999999 do
    a[i] := i * 2;
  result := a[999999];
end;
