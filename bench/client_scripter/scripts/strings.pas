function Bench(): integer;
var i: integer;
    s: string;
begin
  s := '';
  for i := 1 to 20000 do
    s := s + 'x';
  result := Length(s);
end;
