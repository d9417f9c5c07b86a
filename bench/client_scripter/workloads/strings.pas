// String routines: case mapping, search, parts, trimming, length and comparison of generated
// texts.
function Strings(): integer;
var i, p, total: integer;
    s, u, part, low: string;
begin
  total := 0;
  for i := 0 to 199999 do
  begin
    s := 'Item number ' + IntToStr(i) + ' of the list';
    u := AnsiUpperCase(s);
    p := FindChar('O', u);
    part := Copy(u, p, 6);
    low := AnsiLowerCase(part);
    total := total + p + Length(low) + Length(Trim('  ' + part + '  '));
    if AnsiLowerCase(low) = AnsiLowerCase(part) then
      total := total + 1;
  end;
  result := total;
end;

console.log(Strings());
