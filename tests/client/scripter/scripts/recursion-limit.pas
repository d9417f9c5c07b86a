// Runaway recursion is a script error with the depth, not a crash of the host.
function Down(n: integer): integer;
begin
  result := Down(n + 1);
end;
Down(0);
// expect error: Stack overflow: routine calls nested too deeply
