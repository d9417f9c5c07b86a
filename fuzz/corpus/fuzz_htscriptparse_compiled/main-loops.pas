var i, j, t: integer;
    s: string;
    a: array of integer;

function Sum(n: integer): integer;
var k: integer;
begin
  result := 0;
  for k := 1 to n do
    result := result + k + t;
end;

t := 0;
s := '';
for i := 1 to 5 do
  t := t + i;
console.log(t, i);
if t > 3 then
  for i := 5 downto 1 do begin
    if i = 2 then
      continue;
    s := s + IntToStr(i);
    for j := 1 to i do
      if j = 3 then
        break
      else
        t := t + j;
  end;
console.log(s, t, Sum(3));
try
  while t > 0 do begin
    t := t - 7;
    if t < 20 then
      raise Exception.Create('low ' + IntToStr(t));
  end;
except
  on E: Exception do
    console.log(E.Message, t);
end;
SetLength(a, 3);
for i in a do
  t := t + i + 1;
repeat
  t := t + Sum(2);
until t > 40;
console.log(t);
i := 0;
while true do begin
  i := i + 1;
  if i > 3 then
    exit;
  console.log('pass', i);
end;
console.log('never');
