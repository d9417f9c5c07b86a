// Recursion: the naive Fibonacci numbers.
function Fib(n: integer): integer;
begin
  if n < 2 then
    result := n
  else
    result := Fib(n - 1) + Fib(n - 2);
end;

console.log(Fib(32));
