// Bounds that keep a script from exhausting the host: array nesting and array sizes.
a := [];
try
  for i := 1 to 2000 do a := [a];
except
  console.log(Copy(ExceptionMessage(), 1, 24), i);
end;
b := [1];
try
  SetLength(b, 100000000);
except
  console.log(Copy(ExceptionMessage(), 1, 30));
end;
SetLength(b, 3);
b[2] := 'x';
console.log(Length(b), b[0], b[2]);
// expect: Arrays nested too deeply 1000
// expect: SetLength: length out of range
// expect: 3 1 x
