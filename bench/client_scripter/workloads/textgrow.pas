// Text growth: SetLength by one character at a time to a million characters, then the length and
// the length without the padding read back.
function Grow(): string;
var s: string;
    i, n: integer;
begin
  n := 1000000;
  s := 'x';
  for i := 1 to n - 1 do
    SetLength(s, i + 1);
  result := IntToStr(Length(s)) + ' ' + IntToStr(Length(Trim(s)));
end;

console.log(Grow());
