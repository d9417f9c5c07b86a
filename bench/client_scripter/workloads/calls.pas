// Calls with several arguments: a small routine of four parameters called nine million times.
function Mix(a, b, c, d: integer): integer;
begin
  result := a + b * 2 - c + d;
end;

function Calls(): integer;
var i, acc: integer;
begin
  acc := 0;
  for i := 0 to 8999999 do
    acc := Mix(acc, i, 3, i and 7) and 16777215;
  result := acc;
end;

console.log(Calls());
