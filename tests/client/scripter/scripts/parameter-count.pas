// Calling a routine with too few arguments is found while parsing.
function F(a: integer; b: integer): integer;
begin
  result := a + b;
end;
x := F(1);
// expect error: Parameter count mismatch for function F. Expected 2 found 1
