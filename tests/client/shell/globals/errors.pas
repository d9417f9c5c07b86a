// A call that gives fewer arguments than the function reads stops the script with the count
// mismatch instead of reading what lies beside its arguments.
begin
  console.log(Pos('a', 'cat'));
  console.log(Pos('a'));
end;
// expect: 2
// expect error: Parameter count mismatch for function Pos(const Substr, Str: string): integer
