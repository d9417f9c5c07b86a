// Routines that run compiled, one with statements handed over to the statement tree (case, text
// appends) and one whose variables live in its frame: conversions on assignment, loops left by
// break and continue (also from inside a statement that runs by itself, like case), the loop
// variable after the loop, texts held while a routine runs, loop bounds read from the routine's
// own variables. Every script file also runs with its routines as trees and must print the same.
function Check(): string;
var d: double;
    i, i2, j, k, n: integer;
    b: boolean;
    s, t, log: string;
begin
  log := '';
  d := 1 + 2;
  i := 2.6;
  b := 3 < 4;
  i2 := b;
  log := log + FloatToStr(d) + ' ' + IntToStr(i) + ' ' + IntToStr(i2) + ';';
  k := 0;
  for j := 1 to 10 do
  begin
    if j = 3 then
      continue;
    if j > 6 then
      break;
    case j of
      5: continue;
    end;
    k := k + j;
  end;
  log := log + IntToStr(k) + ' ' + IntToStr(j) + ';';
  n := 0;
  while n < 100 do
  begin
    n := n + 7;
    if n mod 2 = 0 then
      continue;
    if n > 50 then
      break;
  end;
  log := log + IntToStr(n) + ';';
  n := 0;
  repeat
    n := n + 1;
    if n = 2 then
      continue;
  until n >= 4;
  log := log + IntToStr(n) + ';';
  s := 'ab';
  t := s + s + IntToStr(n);
  log := log + t + ';';
  for j := 5 to 1 do
    log := log + 'never';
  log := log + IntToStr(j) + ';';
  result := log;
end;

function Pure(): integer;
var d: double;
    i, i2, j, k, n: integer;
    b: boolean;
    s, t, log: string;
begin
  d := 1 + 2;
  i := 2.6;
  b := 3 < 4;
  i2 := b;
  k := 0;
  for j := 1 to 10 do
  begin
    if j = 3 then
      continue;
    if j > 6 then
      break;
    k := k + j * 100;
  end;
  n := 0;
  while n < 100 do
  begin
    n := n + 7;
    if n mod 2 = 0 then
      continue;
    if n > 50 then
      break;
  end;
  s := 'ab';
  t := s + s;
  t := s + t + 'c';
  // Globals take the values out: the routine itself calls nothing that is not compiled.
  gd := d;
  gi := i;
  gi2 := i2;
  gk := k;
  gj := j;
  gn := n;
  gt := t;
  result := 0;
end;

// The bounds of a counting loop read the routine's own variables.
function Tri(n: integer): integer;
var i: integer;
begin
  result := 0;
  for i := n - n + 1 to n do
    result := result + i;
end;

console.log(Tri(4), Tri(10));
console.log(Check());
Pure();
console.log(FloatToStr(gd) + ' ' + IntToStr(gi) + ' ' + IntToStr(gi2) + ' ' + IntToStr(gk) + ' ' + IntToStr(gj) + ' ' + IntToStr(gn) + ' ' + gt);
// expect: 10 55
// expect: 3 3 -1;13 7;63;4;abab4;7;
// expect: 3 3 -1 1800 7 63 abababc
