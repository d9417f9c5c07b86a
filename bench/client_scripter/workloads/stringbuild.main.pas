// String building in the main program: the text is a global.
var s: string;
    i: integer;
begin
  s := '';
  for i := 0 to 99999 do
  begin
    s := s + IntToStr(i);
    s := s + ',';
  end;
  console.log(Length(s));
end;
