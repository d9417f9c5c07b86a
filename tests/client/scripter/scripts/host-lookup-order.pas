// The generic handler is asked before registered members; names it declines reach the class's
// members; one call site serves objects of different classes in turn.
t := TTestThing.Create('t');
c := TTestChild.Create('c');
console.log(t.Shadowed, t.Dynamic, t.Caption);
for i := 0 to 2 do
begin
  x := Iif(i = 1, c, t);
  console.log(x.Caption, x.ClassName);
end;
// expect: handler Shadowed handler Dynamic t
// expect: t TTestThing
// expect: c TTestChild
// expect: t TTestThing
