// The sieve in the main program: flags, bounds and counters are globals.
var flags: array of boolean;
    n, count, round, i, k: integer;
begin
  n := 2000000;
  count := 0;
  for round := 0 to 2 do
  begin
    SetLength(flags, 0);
    SetLength(flags, n + 1);
    for i := 2 to n do
      flags[i] := true;
    count := 0;
    for i := 2 to n do
      if flags[i] then
      begin
        count := count + 1;
        if i <= 1414 then
        begin
          k := i * i;
          while k <= n do
          begin
            flags[k] := false;
            k := k + i;
          end;
        end;
      end;
  end;
  console.log(count);
end;
