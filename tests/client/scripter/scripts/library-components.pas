// Components belong to their owner: freeing one leaves its owner, freeing the owner frees them
// all, and a script's reference to a freed component reads as nil.
owner := TComponent.Create(nil);
a := TComponent.Create(owner);
a.Name := 'first';
b := TComponent.Create(owner);
b.Name := 'second';
console.log(owner.ComponentCount, owner.FindComponent('SECOND').Name, owner.Components[0].Name);
b.free;
console.log(owner.ComponentCount, VarType(b), Assigned(a));
c := a;
owner.free;
console.log(Assigned(c));
// expect: 2 second first
// expect: 1 1 True
// expect: False
