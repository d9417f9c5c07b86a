// Members of a registered host class: constructors with defaults, methods, overloads, properties,
// indexed and default properties, fields, class methods, enumerations and global functions.
t := TTestThing.Create('first');
console.log(t.Caption, t.Pos, t.Count);
t.Caption := 'renamed';
t.add('a');
t.add('b');
console.log(t.Caption, t.Count, t.Items[1], t[0]);
t[0] := 'z';
t.Items[1] := 'y';
console.log(t[0], t.Items[1]);
t.Pos := 7;
t.Tag := t.Pos * 2;
console.log(t.Pos, t.Tag);
u := TTestThing.Create('second', 3);
console.log(u.Pos, u.Describe(4), u.Describe('x'));
console.log(HostSum(1), HostSum(1, 2), tkNone, tkSome, tkAll);
for item in t do
  console.log(item);
c := TTestChild.Create('child');
c.add('q');
console.log(c.Caption, c.Describe(1), c[0], c.Count);
// expect: first 50 0
// expect: renamed 2 b a
// expect: z y
// expect: 7 14
// expect: 3 number 4 text x
// expect: 11 3 0 1 2
// expect: z
// expect: y
// expect: child number 1 q 1
