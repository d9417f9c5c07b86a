function Fib(n: integer): integer;
begin
  if n < 2 then
    result := n
  else
    result := Fib(n - 1) + Fib(n - 2);
end;

function Bench(): integer;
begin
  result := Fib(25);
end;
