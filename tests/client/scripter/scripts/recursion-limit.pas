// Recursion runs as deep as the thread's stack safely holds and stops there with a script error,
// not a crash of the host, whatever the routine's shape and whether routines run compiled or as
// statement trees: every shape here goes past 200 calls (the old fixed limit) and ends in
// the depth error when it never stops. A call between compiled routines takes no native stack
// and stops at the engine's count of nested calls instead.
function Down(n: integer): integer;
begin
  depth := n;
  if n = stopAt then
    result := n
  else
    result := Down(n + 1);
end;
function Nested(n: integer): integer;
var i, k: integer;
begin
  depth := n;
  result := n;
  for i := 1 to 1 do
    if (i > 0) and (n <> stopAt) then
      try
        case n mod 2 of
          0, 1:
            begin
              k := 1;
              while k > 0 do
              begin
                result := Nested(n + 1) + 1;
                k := k - 1;
              end;
            end;
        end;
      finally
        depth := depth;
      end;
end;
function InExpression(n: integer): integer;
begin
  depth := n;
  if n = stopAt then
    result := n
  else
    result := 1 + (2 * (3 + Max(1, InExpression(n + 1) + 1)));
end;
// A library routine running inside is a call of its own.
procedure ThroughTheLibrary(n: integer);
begin
  depth := n;
  Eval('1');
  if n <> stopAt then
    ThroughTheLibrary(n + 1);
end;
stopAt := 250;
Down(1);
console.log(depth);
Nested(1);
console.log(depth);
InExpression(1);
console.log(depth);
ThroughTheLibrary(1);
console.log(depth);
stopAt := -1;
try Down(1); except console.log(depth > 250, Copy(ExceptionMessage(), 1, 47)); end;
try Nested(1); except console.log(depth > 250, Copy(ExceptionMessage(), 1, 47)); end;
try InExpression(1); except console.log(depth > 250, Copy(ExceptionMessage(), 1, 47)); end;
try ThroughTheLibrary(1); except console.log(depth > 250, Copy(ExceptionMessage(), 1, 47)); end;
Down(0);
// expect: 250
// expect: 250
// expect: 250
// expect: 250
// expect: True Stack overflow: routine calls nested too deeply
// expect: True Stack overflow: routine calls nested too deeply
// expect: True Stack overflow: routine calls nested too deeply
// expect: True Stack overflow: routine calls nested too deeply
// expect error: Stack overflow: routine calls nested too deeply
