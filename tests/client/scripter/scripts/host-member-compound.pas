// Compound assignment to members and indexed properties applies the operator.
t := TTestThing.Create('ab');
t.Pos := 5;
t.Pos += 3;
t.Pos -= 1;
t.Pos *= 2;
t.Caption += 'c';
t.add('x');
t[0] += 'y';
for i := 1 to 3 do
  t.Items[0] += IntToStr(i);
console.log(t.Pos, t.Caption, t[0]);
w := 'abc';
w[1] += 1;
w[3] -= 2;
console.log(w);
a := [1, 2];
console.log(a[2]);
// expect: 14 abc xy123
// expect: bba
// expect error: Array index out of bounds: 2
