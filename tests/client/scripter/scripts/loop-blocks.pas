// The block of a counting loop: continue skips the rest of a pass, break ends the loop, exit
// leaves the routine from inside it, and an exception raised in a pass unwinds the loop.
function Sum(limit: integer): integer;
var i, j: integer;
begin
  result := 0;
  for i := 1 to 10 do
  begin
    if i = 2 then
      continue;
    if i > limit then
      break;
    for j := 1 to 3 do
    begin
      if j = 3 then
        exit;
      result := result + i * j;
    end;
  end;
  result := -1;
end;
function Raising(n: integer): integer;
var i: integer;
begin
  result := 0;
  for i := 1 to n do
  begin
    result := result + i;
    if i = 3 then
      raise Exception.Create('stop at ' + IntToStr(i));
  end;
end;
console.log(Sum(5));
console.log(Sum(0));
try
  Raising(10);
except
  on e: Exception do console.log(e.Message);
end;
total := 0;
for i := 1 to 5 do
begin
  if i mod 2 = 0 then
    continue;
  total := total + i;
end;
console.log(total, i);
// expect: 3
// expect: -1
// expect: stop at 3
// expect: 9 6
