x := function(a): integer begin result := a * 2 end;
while x(1) <> 2 do begin repeat break; until true; continue; end;
s := case 3 of 1: 1; else not not -1 end;
parallel for i := 0 to 1 do ;
for c in "abc" index n do;
