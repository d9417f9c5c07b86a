// An "in" loop over a plain number has nothing to walk.
for x in 5 do ;
// expect error: No enumerator found for simple type 3 at line 1
