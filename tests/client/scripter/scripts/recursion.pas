// A recursive routine sees its own parameters and locals again after the inner call returns.
function Fib(n: integer): integer;
begin
  if n < 2 then
    result := n
  else
    result := Fib(n - 1) + Fib(n - 2);
end;

function Depth(n: integer): integer;
var mine: integer;
begin
  mine := n * 10;
  if n > 0 then
    Depth(n - 1);
  result := mine + n;
end;

console.log(Fib(20));
console.log(Depth(3));
// expect: 6765
// expect: 33
