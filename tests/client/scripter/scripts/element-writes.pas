// Writes to elements of array variables: the value a typed array converts, the storage another
// variable shares, literal and variable indexes, an array as an element, and indexes outside
// the bounds, which leave the array as it was.
function Fill(n: integer): integer;
var i: integer;
    a: array of integer;
    b: array of integer;
begin
  SetLength(a, n);
  for i := 0 to n - 1 do
    a[i] := i * 3;
  b := a;
  a[0] := 100;
  a[1] := '7';
  a[2] := 2.6;
  console.log(a[0], a[1], a[2], b[0], b[1], b[2], VarType(a[1]), VarType(a[2]));
  try
    a[n] := 1;
  except
    console.log('index', n, 'is outside');
  end;
  try
    i := -1;
    a[i] := 1;
  except
    console.log('index', i, 'is outside');
  end;
  result := a[n - 1];
end;
console.log(Fill(4));
v := [1, 'two', 3];
k := 1;
v[k] := [5, 6];
v[2] := 'three';
console.log(Length(v), Length(v[1]), v[1][0], v[2]);
w := v;
w[0] := 'own';
console.log(v[0], w[0]);
// expect: 100 7 3 0 3 6 3 3
// expect: index 4 is outside
// expect: index -1 is outside
// expect: 9
// expect: 3 2 5 three
// expect: 1 own
