// Runaway recursion is a script error, not a crash of the host, and it stops at the same depth
// whatever the routine's shape and whether routines run compiled or as statement trees.
function Down(n: integer): integer;
begin
  depth := n;
  result := Down(n + 1);
end;
function Nested(n: integer): integer;
var i: integer;
begin
  depth := n;
  for i := 1 to 2 do
    if i > 0 then
      try
        case n mod 2 of
          0, 1: while i > 0 do result := Nested(n + 1) + 1;
        end;
      finally
        depth := depth;
      end;
end;
function InExpression(n: integer): integer;
begin
  depth := n;
  result := 1 + (2 * (3 + Max(1, InExpression(n + 1) + 1)));
end;
// A library routine running inside is a call of its own.
procedure ThroughTheLibrary(n: integer);
begin
  depth := n;
  Eval('1');
  ThroughTheLibrary(n + 1);
end;
try Down(1); except console.log(depth, Copy(ExceptionMessage(), 1, 47)); end;
try Nested(1); except console.log(depth); end;
try InExpression(1); except console.log(depth); end;
try ThroughTheLibrary(1); except console.log(depth); end;
Down(0);
// expect: 200 Stack overflow: routine calls nested too deeply
// expect: 200
// expect: 200
// expect: 199
// expect error: Stack overflow: routine calls nested too deeply
