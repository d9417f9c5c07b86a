// Calls with several arguments from the main program: the loop and the total are globals.
var i, acc: integer;

function Mix(a, b, c, d: integer): integer;
begin
  result := a + b * 2 - c + d;
end;

acc := 0;
for i := 0 to 8999999 do
  acc := Mix(acc, i, 3, i and 7) and 16777215;
console.log(acc);
