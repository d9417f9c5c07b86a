// A script routine may not take the name of a built-in one.
function Length(x): integer;
begin
end;
// expect error: Duplicate function declaration: Length  at line 2
