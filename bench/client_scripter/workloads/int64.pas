// 64-bit integer arithmetic: a counting loop summing into a 64-bit total past 32 bits.
function Sum(): int64;
var i: integer;
    s: int64;
begin
  s := 0;
  for i := 1 to 20000000 do
    s := s + i;
  result := s;
end;

console.log(Sum());
