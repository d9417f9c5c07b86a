// Once an except part has handled a failure, the next failure records its own line: the line
// the engine reports with the message is that of the failure that stops the script.
function Fails(): integer;
begin
  result := 1 div 0;
end;
try
  Fails();
except
  console.log('handled');
end;
try
  try
    raise ECustomException.Create('inner');
  finally
    console.log('finally');
  end;
except
  console.log(ExceptionMessage());
end;
x := 1;
raise ECustomException.Create('last');
// expect: handled
// expect: finally
// expect: inner
// expect error: last
// expect error line: raise ECustomException.Create('last');
