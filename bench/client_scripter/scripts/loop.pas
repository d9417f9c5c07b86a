function Bench(): integer;
var i, x: integer;
begin
  x := 0;
  for i := 1 to 3000000 do
  begin
    x := x + i;
    if x > 1000000 then
      x := x - 1000000;
  end;
  result := x;
end;
