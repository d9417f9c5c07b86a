// 64-bit integer arithmetic in the main program: the counting loop and the total are globals.
var i: integer;
    s: int64;
begin
  s := 0;
  for i := 1 to 20000000 do
    s := s + i;
  console.log(s);
end;
