// A procedure call with one argument leaves that argument as the statement's value.
procedure Touch(v);
begin
end;
Touch(1);
Touch(y);
// expect error: Variable y is not initialized at line 5
