// Calls of host routines: var parameters, ownership, free, and the parameter-count error.
t := TTestThing.Create('t');
a := 1;
b := 2;
t.Swap(a, b);
s := 'tail';
HostJoin('head-', s);
console.log(a, b, s, TTestThing.Instances() >= 1);
n := TTestThing.Instances();
t.free;
console.log(TTestThing.Instances() = n - 1, VarType(t));
nil.free;
z := 0;
z.free;
u := TTestThing.Create('u');
u.add('x', 'y');
// expect: 2 1 head-tail True
// expect: True 1
// expect error: Parameter count mismatch for function add
