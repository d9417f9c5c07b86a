// One call site meeting objects of several classes, an object freed and made again of another
// class, a var parameter of a host member written into a global of the main program, and a
// failing getter: each call goes where the object's class says, whatever the site called last.
var names, other: TStringList;
    items: TList;
    found: boolean;
    at, i: integer;
    o: TObject;
    seen: string;

function CountOf(o: TObject): integer;
begin
  result := o.Count;
end;

procedure Changed(Sender: TObject);
begin
  // An event reads the main program's globals while a member runs.
  seen := seen + IntToStr(at) + ';';
end;

names := TStringList.Create();
names.Sorted := true;
names.Add('pear');
names.Add('apple');
names.Add('fig');
items := TList.Create();
items.Add(names);
for i := 1 to 3 do
begin
  console.log(CountOf(names), CountOf(items));
  items.Add(nil);
end;
found := names.Find('fig', at);
console.log(found, at);
found := names.Find('kiwi', at);
console.log(found, at, names.IndexOf('PEAR'));
o := names;
for i := 1 to 2 do
begin
  console.log(o.Count);
  if i = 1 then o := items;
end;
other := TStringList.Create();
other.OnChange := @Changed;
at := 7;
for i := 0 to names.Count - 1 do
begin
  other.Add(names[i]);
  at := at + 1;
end;
console.log(seen, other.Count, other.IndexOf('pear'));
names.Free;
names := TStringList.Create();
names.Add('x');
console.log(names.Count, names.IndexOf('x'), names.IndexOf('y'));
try
  console.log(names[5]);
except
  on E: Exception do console.log(Copy(E.Message, 1, 28));
end;
names.Free;
console.log(names.Count);
// expect: 3 1
// expect: 3 2
// expect: 3 3
// expect: True 1
// expect: False 2 2
// expect: 3
// expect: 4
// expect: 7;8;9; 3 2
// expect: 1 0 -1
// expect: List index out of bounds (5)
// expect error: Object instance expected. Method: Count
