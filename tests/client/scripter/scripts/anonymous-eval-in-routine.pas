// Eval inside a routine sees the routine's variables, and its value is the expression's: the
// routine's own result is left alone.
function Scaled(k: integer): integer;
var factor: integer;
begin
  factor := 3;
  result := 100;
  result := Eval('k * factor') + result;
end;
console.log(Scaled(5));
// expect: 115
