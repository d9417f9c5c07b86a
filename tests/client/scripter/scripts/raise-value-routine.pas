// A text raised inside a routine is an error at the raise's line, with the routine on the call
// stack.
procedure Fail(s: string);
begin
  raise s;
end;
try
  Fail('text');
except
  console.log(Copy(ExceptionMessage(), 1, 34));
end;
Fail('again');
// expect: Object instance expected at line 4
// expect error: Object instance expected at line 4
// expect error line:   raise s;
