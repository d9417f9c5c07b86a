// A script routine may not take the name of a registered host function either: it would hide
// the library's routine from the rest of the script.
function IntToStr(n: integer): string;
begin
  result := 'mine';
end;
// expect error: Duplicate function declaration: IntToStr  at line 3
