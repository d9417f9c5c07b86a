// A remainder by a zero variable stored into an int64 stops the script as the general path does.
function Rest(a, b: integer): int64;
var r: int64;
begin
  r := a mod b;
  result := r;
end;

console.log(Rest(7, 4));
console.log(Rest(7, 0));
// expect: 3
// expect error: Division by zero
// expect error line:   r := a mod b;
