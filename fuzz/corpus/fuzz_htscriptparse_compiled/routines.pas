function Pick(a, b: integer; s: string = 'x'): variant;
var i, t: integer;
begin
  t := 0;
  for i := a to b do
  begin
    if i mod 3 = 0 then
      continue;
    t := t + i * 2 - 1;
    if t > 50 then
      break;
  end;
  while t > 10 do
    t := t div 2;
  repeat
    t := t + 1;
  until t >= 7;
  if t = 7 then
    result := s + s
  else
    result := t;
end;

function Walk(n: integer; var hits: integer): integer;
begin
  hits := hits + 1;
  if n <= 1 then
    result := n
  else
    result := Walk(n - 1, hits) + Walk(n - 2, hits) * -1;
end;

h := 0;
console.log(Pick(1, 9), Pick(4, 2, 'y'), Walk(12, h), h);
console.log(Pick(2.5, 8), Walk(3, h) < 2, not (h > 3));
