// Division by zero in a compiled routine's inline path stops the script as the general path does.
function Ratio(a, b: integer): integer;
var q: integer;
begin
  q := a mod 5;
  q := q + a div b;
  result := q;
end;

console.log(Ratio(7, 2));
console.log(Ratio(7, 0));
// expect: 5
// expect error: Division by zero
// expect error line:   q := q + a div b;
