// String building: one text grown by appending numbers and separators.
function Build(): integer;
var s: string;
    i: integer;
begin
  s := '';
  for i := 0 to 99999 do
  begin
    s := s + IntToStr(i);
    s := s + ',';
  end;
  result := Length(s);
end;

console.log(Build());
