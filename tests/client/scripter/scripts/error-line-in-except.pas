// A failure inside an except part records its own line, not that of the failure being handled.
try
  y := [1, 2];
  z := y[5];
except
  console.log('handling');
  w := Missing();
end;
// expect: handling
// expect error: Function Missing not found
// expect error line:   w := Missing();
