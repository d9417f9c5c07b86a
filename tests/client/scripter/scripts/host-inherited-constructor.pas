// A constructor registered on an ancestor builds the class named at the call when it can make
// that class (TComponent.Create(AOwner) for a control); one that makes only its own class stops
// the script instead of handing it an object of the wrong class.
owner := TComponent.Create(nil);
b := TTestButton.Create(owner);
console.log(b.ClassName, b is TTestButton, b is TComponent, b.Caption, b.Owner = owner, owner.ComponentCount);
loose := TTestButton.Create(nil);
console.log(loose.ClassName, Assigned(loose.Owner));
o := TObject.Create();
s := TStrings.Create();
s.Add('x');
c := THtConsole.Create();
console.log(o.ClassName, s.ClassName, s.Count, c.ClassName);
c := TTestChild.Create('c');
console.log(c.ClassName, c.Describe(2));
g := TTestGrandChild.Create('g');
// expect: TTestButton True True OK True 1
// expect: TTestButton False
// expect: TObject TStrings 1 THtConsole
// expect: TTestChild number 2
// expect error: Class TTestGrandChild has no constructor Create of its own
