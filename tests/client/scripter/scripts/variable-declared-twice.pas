// A variable section may not declare a name twice; a statement after a variable section
// must therefore not start with a declared name.
var x: integer;
x := 1;
// expect error: Variable x already declared at line 4
