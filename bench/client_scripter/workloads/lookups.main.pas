// Text-keyed look-ups in the main program: the sorted list, its values and the counters are
// globals.
var names: TStringList;
    values: array of integer;
    n, i, k, q, found, sum: integer;
begin
  names := TStringList.Create();
  names.Sorted := true;
  n := 5000;
  for i := 0 to n - 1 do
    names.Add('key' + IntToStr(i * 7919 mod 100003));
  SetLength(values, names.Count);
  for i := 0 to names.Count - 1 do
    values[i] := StrToInt(Copy(names[i], 4, 10));
  found := 0;
  sum := 0;
  for q := 0 to 999999 do
  begin
    k := q * 31 mod 120000;
    i := names.IndexOf('key' + IntToStr(k));
    if i >= 0 then
    begin
      found := found + 1;
      sum := (sum + values[i]) mod 1000003;
    end;
  end;
  names.Free;
  console.log(IntToStr(found) + ' ' + IntToStr(sum));
end;
