program p; uses u;
const c = 1; k: string = 5;
var a, b: integer = 2;
function f(x: integer; var y; z: integer = 3): integer;
var t: integer;
begin
  try result := x div y except on e: Exception do raise; end;
end;
initialization
  for a := 1 to 3 do case a of 1, 2: b += a; else exit end;
  a := if b > 0 then [1, 2..4] else f(1, b);
end.
