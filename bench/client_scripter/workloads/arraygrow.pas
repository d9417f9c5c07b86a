// Array growth: SetLength by one element at a time to a million elements, each new one written,
// then the last read back.
function Grow(): string;
var a: array of integer;
    i, n: integer;
begin
  n := 1000000;
  for i := 0 to n - 1 do
  begin
    SetLength(a, i + 1);
    a[i] := i * 3 + 1;
  end;
  result := IntToStr(Length(a)) + ' ' + IntToStr(a[n - 1]);
end;

console.log(Grow());
