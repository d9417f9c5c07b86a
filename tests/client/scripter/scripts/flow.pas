// break, continue and exit across loops, try statements and routines.
function Find(limit: integer): integer;
var k: integer;
begin
  for k := 1 to 100 do
    if k * k > limit then exit(k);
  result := -1;
end;
for i := 1 to 5 do
begin
  try
    if i = 2 then break;
  finally
    console.log('finally', i);
  end;
end;
console.log('after', i);
for i := 1 to 2 do
begin
  try
    x := 1 div 0;
  except
    continue;
  end;
  console.log('continue in except goes on after the try', i);
end;
n := 0;
while true do
begin
  n := n + 1;
  if n < 3 then continue;
  break;
end;
console.log(n);
repeat
  n := n - 1;
  if n > 0 then continue;
until true;
console.log(n);
console.log(Find(50), Find(100000));
// expect: finally 1
// expect: finally 2
// expect: after 2
// expect: continue in except goes on after the try 1
// expect: continue in except goes on after the try 2
// expect: 3
// expect: 2
// expect: 8 -1
