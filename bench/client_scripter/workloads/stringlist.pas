// String-list search: case-insensitive IndexOf over a list of names, found and missing.
function Search(): integer;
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
  result := found;
end;

console.log(Search());
