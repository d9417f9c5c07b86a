// A recursive call whose arguments name the caller's own parameters: every argument is read
// before any parameter takes its new value, so swapped arguments arrive swapped. A var parameter
// that names the caller's own variable writes into it once the caller has its values back, so
// each level sees what the levels below it added.
function Keep(a, b: integer): integer;
begin
  if a = 0 then
    result := b
  else
    result := Keep(a - 1, b);
end;
function Crossed(a, b, n: integer): integer;
begin
  if n = 0 then
    result := a * 10 + b
  else
    result := Crossed(b, a, n - 1);
end;
procedure Count(var total: integer; n: integer);
var mine: integer;
begin
  mine := n;
  if n > 0 then
  begin
    total := total + n;
    Count(total, n - 1);
  end;
  log := log + IntToStr(mine) + ':' + IntToStr(total) + ';';
end;
function Text(s: string; n: integer): string;
begin
  if n = 0 then
    result := s
  else
    result := Text(s + IntToStr(n), n - 1) + '.';
end;
log := '';
t := 0;
Count(t, 3);
console.log(Keep(3, 7), Crossed(1, 2, 1), Crossed(1, 2, 2), t);
console.log(log);
console.log(Text('x', 3));
// expect: 7 21 12 6
// expect: 0:6;1:6;2:6;3:6;
// expect: x321...
