// div and mod in the main program: the checksum and greatest-common-divisor loops on globals.
var i, sum, a, x, y, t, g: integer;
begin
  sum := 0;
  for i := 1 to 9000000 do
    sum := (sum + i * 7 mod 13 + i mod 97) mod 1000003;
  g := 0;
  for a := 1 to 900000 do
  begin
    x := a * 31;
    y := 1000;
    while y <> 0 do
    begin
      t := x mod y;
      x := y;
      y := t;
    end;
    g := g + x + x div 7;
  end;
  console.log(IntToStr(sum) + ' ' + IntToStr(g));
end;
