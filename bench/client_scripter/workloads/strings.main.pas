// String routines in the main program, on global texts and counters.
var i, p, total: integer;
    s, u, part, low: string;
begin
  total := 0;
  for i := 0 to 199999 do
  begin
    s := 'Item number ' + IntToStr(i) + ' of the list';
    u := AnsiUpperCase(s);
    p := FindChar('O', u);
    part := Copy(u, p, 6);
    low := AnsiLowerCase(part);
    total := total + p + Length(low) + Length(Trim('  ' + part + '  '));
    if AnsiLowerCase(low) = AnsiLowerCase(part) then
      total := total + 1;
  end;
  console.log(total);
end;
