// try/except/on/finally and raise: the on clause names the exception whatever its class, the
// except part may re-raise it, and the exception ends with its except part.
try
  raise ECustomException.Create('boom');
except
  on E: EOther do
  begin
    console.log('caught', E.Message, ExceptionMessage());
    console.log(E is ECustomException, E is Exception);
  end;
end;
console.log(VarType(E), ExceptionMessage() = '');
try
  try
    raise ECustomException.Create('again');
  except
    console.log('inner');
    raise;
  end;
except
  on Outer: Exception do console.log('outer', Outer.Message);
end;
try
  try
    x := 1 div 0;
  finally
    console.log('finally runs');
  end;
except
  console.log(Copy(ExceptionMessage(), 1, 16));
end;
try
  Missing();
except
  on E: Exception do console.log(Copy(E.Message, 1, 26));
end;
// expect: caught boom boom
// expect: True True
// expect: 1 True
// expect: inner
// expect: outer again
// expect: finally runs
// expect: Division by zero
// expect: Function Missing not found
