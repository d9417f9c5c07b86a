// String-list search in the main program: the list and the counters are globals.
var names: TStringList;
    i, q, found: integer;
begin
  names := TStringList.Create();
  for i := 0 to 1999 do
    names.Add('Track name ' + IntToStr(i));
  found := 0;
  for q := 0 to 1999 do
    found := found + names.IndexOf('TRACK NAME ' + IntToStr(q * 7 mod 2500));
  names.Free;
  console.log(found);
end;
