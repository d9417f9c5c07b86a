// Recursion called from the main program: the naive Fibonacci numbers of 0 to 30 summed into a
// global.
var n, total: integer;

function Fib(n: integer): integer;
begin
  if n < 2 then
    result := n
  else
    result := Fib(n - 1) + Fib(n - 2);
end;

total := 0;
for n := 0 to 30 do
  total := total + Fib(n);
console.log(total);
