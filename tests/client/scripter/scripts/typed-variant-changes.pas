// A variant that changes kind inside a compiled loop: 32-bit integers wrap, then a double, a
// text taken as a number and an int64 each follow the general rules, with no stale fast path.
function Walk(): variant;
var v, log: variant;
    i: integer;
begin
  log := '';
  v := 2147483645;
  for i := 1 to 9 do
  begin
    v := v + 1;
    if i = 4 then
      v := 2.5;
    if i = 6 then
      v := '7';
    if i = 8 then
      v := 4294967296;
    log := log + IntToStr(VarType(v)) + ':' + FloatToStr(v) + ' ';
    v := v * 1;
  end;
  result := log + FloatToStr(v mod 7);
end;

console.log(Walk());
// expect: 3:2147483646 3:2147483647 3:-2147483648 5:2.5 5:3.5 258:7 5:8 20:4294967296 20:4294967297 5
