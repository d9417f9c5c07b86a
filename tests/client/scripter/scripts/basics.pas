// Statements, routines and the console in one small program.
var x: integer;
function Twice(a: integer): integer;
begin
  result := a * 2;
end;
x := 20;
console.log(Twice(x) + 2);
console.log('text', 'and', 3);
// expect: 42
// expect: text and 3
