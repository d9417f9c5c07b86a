// A recursive call whose arguments name the caller's own parameters: the running activation's
// values are copied aside, so an argument reads the variable as it is until the parameters take
// their new values one after another. A var parameter that names the routine's own parameter
// writes into the variable, which then gets the caller's saved value back.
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
// expect: 7 22 22 3
// expect: 0:6;1:6;2:5;3:3;
// expect: x321...
