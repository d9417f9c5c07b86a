// Arguments of a routine's own plain types are passed as they are; any other argument converts as
// the parameter's type says. Counting loops whose variable lives in the routine's frame step it in
// place, also past the 32-bit limit and when the body moves it.
function Mix(a: integer; b: int64; c: double; d: boolean): string;
begin
  result := IntToStr(a) + ' ' + IntToStr(b) + ' ' + FloatToStr(c) + ' ' + IntToStr(Ord(d));
end;

function Twice(a: integer): integer;
begin
  result := a * 2;
end;

function Steps(first, last: integer): string;
var i, n: integer;
begin
  n := 0;
  for i := first to last do
    n := n + 1;
  result := IntToStr(n) + ' ' + IntToStr(i);
end;

function Moved(): string;
var i: integer;
    s: string;
begin
  s := '';
  for i := 1 to 6 do
  begin
    s := s + IntToStr(i);
    i := i + 1;
  end;
  result := s;
end;

function WideCount(): int64;
var i: int64;
    s: int64;
begin
  s := 0;
  for i := 1 to 5 do
    s := s + i;
  result := s;
end;

function VariantCount(): string;
var i, s: variant;
begin
  s := '';
  for i := 1 to 3 do
    s := s + IntToStr(i);
  result := s + ' ' + IntToStr(i);
end;

console.log(Mix(1, 2, 3.5, true));
console.log(Mix(1, 2147483647, 2, false));
console.log(Mix('7', 3000000000, '2.5', true));
console.log(Twice(2147483647), Twice(-2147483648), Twice('21'));
console.log(Steps(2147483640, 2147483647));
console.log(Steps(5, 4));
console.log(Moved());
console.log(WideCount());
console.log(VariantCount());
// expect: 1 2 3.5 -1
// expect: 1 2147483647 2 0
// expect: 7 3000000000 2.5 -1
// expect: -2 0 42
// expect: 8 -2147483648
// expect: 0 0
// expect: 1357911
// expect: 15
// expect: 123 4
