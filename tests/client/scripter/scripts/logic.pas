// "and" evaluates both sides; "or" after a Boolean takes the right side as a truth value;
// prefix operators in a row apply right to left.
function Side(v: boolean): boolean;
begin
  calls := calls + 1;
  result := v;
end;
calls := 0;
x := Side(false) and Side(true);
console.log(x, calls);
console.log(true or 'abc', false or 1, false or 0);
console.log(not not true, not not 5, not 0, not true);
console.log(3 and 5, 6 xor 3);
y := 3;
x := -3;
console.log(x = -y, x = +y, 6 and -y);
console.log(- -4, not -1);
// expect: False 2
// expect: True True False
// expect: True 5 -1 False
// expect: 1 5
// expect: True False 4
// expect: 4 0
