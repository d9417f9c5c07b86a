// Expressions read while the expression around them is being read: inline if and case, and
// routines written in place, as operands and arguments of calls in other expressions.
function Pick(a, b: integer): integer;
begin
  result := a * 10 + b;
end;
g := function(x: integer): integer begin result := Pick(x, if x > 1 then 2 else 3) end;
console.log(Pick(if 1 > 0 then g(4) else 0, (if 2 > 1 then 4 else 5) + 1));
console.log(Pick(case 2 of 1: 7; 2: Pick(1, 2) end, g(1) - 10), [g(2), Pick(3, 4)][1]);
// expect: 425
// expect: 123 34
