// Compound assignments, indexes of arrays and texts, the routines that change a variable, and a
// routine calling one declared after it.
function First(v): integer;
begin
  result := Second(v) + 1;
end;
function Second(v: integer): integer;
begin
  result := v * 100;
end;
x := 5;
x += 3;
x -= 1;
x *= 2;
s := 'ab';
s += 'c';
a := [1, 2, 3];
a[0] += 10;
a[2] := 'z';
console.log(x, s, a[0], a[1], a[2], Length(a), High(a));
t := 'abc';
t[2] := 'X';
console.log(t, t[1], Length(t), High(t));
n := 1;
Inc(n);
Inc(n, 5);
Dec(n);
Dec(n, 2);
w := 'x';
Inc(w, 'y');
console.log(n, w, Iif(n > 3, 'big', 'small'), Assigned(nil), Assigned(console));
console.log(First(2));
// expect: 14 abc 11 2 z 3 2
// expect: aXc a 3 3
// expect: 4 xy big False True
// expect: 201
