// A whole expression that is an unassigned variable fails; inside a larger one it counts as 0.
function Probe(): integer;
begin
  result := y + 1;
end;
console.log(Probe());
x := y;
// expect: 1
// expect error: Variable y is not initialized at line 6
