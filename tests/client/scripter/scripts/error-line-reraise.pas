// A re-raise in an except part passes the failure on with its own line, even after an earlier
// failure was handled.
try
  y := [1, 2];
  z := y[5];
except
  console.log('handled');
end;
try
  x := 1 div 0;
except
  console.log('again');
  raise;
end;
// expect: handled
// expect: again
// expect error: Division by zero
// expect error line:   x := 1 div 0;
