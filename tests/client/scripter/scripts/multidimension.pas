// Arrays have one index.
a := [1, 2];
x := a[1, 2];
// expect error: Multidimension arrays are not supported at line 3
