// case compares labels in order and stops at the first equal one; labels are expressions,
// ranges match what lies inside them; inline if and case give values.
function Label(v: integer): integer;
begin
  console.log('label', v);
  result := v;
end;
case 2 of
  Label(1): console.log('one');
  Label(2), Label(3): console.log('two');
  Label(4): console.log('four');
end;
for n := 1 to 4 do
  case n of
    1..2: console.log(n, 'low');
    3: ;
  else
    console.log(n, 'else');
  end;
n := 3;
x := if n > 0 then 'pos' else 'neg';
console.log(x);
console.log(case n of 1: 'one'; 2: 'two'; else 'many' end);
console.log(case 'b' of 'a': 1; 'b': 2 end + 10);
// expect: label 1
// expect: label 2
// expect: two
// expect: 1 low
// expect: 2 low
// expect: 4 else
// expect: pos
// expect: many
// expect: 12
