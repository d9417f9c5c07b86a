// Object lists as the platform has them: insert, move, exchange, extract, first and last, a
// count that grows with nils, pack, a sort by a script routine and the list assign operations.
program LibraryTest;
uses Messages;
var names: TStringList;

function Show(l: TList): string;
var i: integer;
begin
  result := '';
  for i := 0 to l.Count - 1 do
    if Assigned(l[i]) then result := result + names[names.IndexOfObject(l[i])]
    else result := result + '-';
end;

function ByName(a, b: TObject): integer;
begin
  result := CompareText(names[names.IndexOfObject(a)], names[names.IndexOfObject(b)]);
end;

procedure Op(a, b: TList; op: integer);
var r: TList;
begin
  r := TList.Create();
  r.Assign(a);
  r.Assign(b, op);
  console.log(op, Show(r));
  r.Assign(b, op, a);
  console.log(op, Show(r));
end;

begin
  names := TStringList.Create();
  for i := 1 to 6 do
    names.AddObject(IntToStr(i), TStringList.Create());
  l := TList.Create();
  for i := 0 to 4 do
    l.Add(names.Objects[i]);
  l.Insert(0, names.Objects[5]);
  l.Move(0, 5);
  l.Exchange(0, 1);
  console.log(Show(l), l.First() = names.Objects[1], l.Last() = names.Objects[5]);
  console.log(l.Extract(names.Objects[2]) = names.Objects[2], Assigned(l.Extract(names.Objects[2])), Show(l));
  l.Count := 7;
  l[5] := nil;
  console.log(l.Count, Show(l));
  l.Pack();
  console.log(l.Count, Show(l));
  l.Sort(@ByName);
  console.log(Show(l), l.IndexOf(names.Objects[3]), l.Expand() = l);
  try
    l.Insert(9, nil);
  except
    console.log(Msg());
  end;
  try
    l.Count := -1;
  except
    console.log(Msg());
  end;

  // The assign operations: a = 12345 and b = 346; with a second list this one becomes a copy
  // of the first and the operation takes the second.
  a := TList.Create();
  b := TList.Create();
  for i := 0 to 4 do
    a.Add(names.Objects[i]);
  b.Add(names.Objects[2]);
  b.Add(names.Objects[3]);
  b.Add(names.Objects[5]);
  for op := laCopy to laDestUnique do
    Op(a, b, op);
  a.addList(b, laOr);
  console.log(Show(a));
  a.Assign(b, 9);
end;
// expect: 213456 True True
// expect: True False 21456
// expect: 7 21456--
// expect: 5 21456
// expect: 12456 2 True
// expect: List index out of bounds (9)
// expect: List count out of bounds (-1)
// expect: 0 346
// expect: 0 12345
// expect: 1 34
// expect: 1 34
// expect: 2 123456
// expect: 2 346125
// expect: 3 1256
// expect: 3 6125
// expect: 4 125
// expect: 4 6
// expect: 5 6
// expect: 5 125
// expect: 123456
// expect error: Invalid list operation (9)
