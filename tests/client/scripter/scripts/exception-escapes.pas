// An exception that no try catches stops the script with its message.
procedure Fail();
begin
  raise ECustomException.Create('from a routine');
end;
try
  Fail();
finally
  console.log('cleanup');
end;
console.log('not reached');
// expect: cleanup
// expect error: from a routine
