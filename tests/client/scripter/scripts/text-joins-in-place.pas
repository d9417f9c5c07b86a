// A chain of "+" grows the text it made itself in place; a text someone else holds (a variable,
// a literal, a constant, an element) is never changed by it, in a compiled routine or in the main
// program, and a text joined to itself doubles.
const Greeting = 'hi';
var shared, kept: string;
    parts: array of string;

function Build(n: integer): string;
var i: integer;
    s, t, first: string;
begin
  s := 'ab';
  t := s + 'c' + 'd';
  first := '';
  for i := 1 to n do
  begin
    first := 'x' + IntToStr(i) + '-' + s;
    kept := first;
    first := first + '.';
  end;
  result := s + '|' + t + '|' + first + '|' + kept + '|' + Greeting + '!' + '?';
end;

procedure Twice(var v: string);
begin
  v := Copy(v, 1, 10) + Copy(v, 1, 10);
end;

console.log(Build(3));
console.log(Greeting);
shared := 'q';
kept := shared + 'r' + 's';
console.log(shared, kept);
SetLength(parts, 2);
parts[0] := 'e';
parts[1] := parts[0] + 'f' + 'g';
console.log(parts[0], parts[1]);
kept := 'w';
Twice(kept);
Twice(kept);
console.log(kept);
// Host routines reading texts: numbers and empty values convert as before.
console.log(Trim('  ' + IntToStr(42) + '  ') + '.', FindChar('3', IntToStr(123)), AnsiUpperCase(Greeting + 'x'));
console.log(Trim(7) + '.', AnsiLowerCase(12) + '.', AnsiSameStr('a' + 'b', 'ab'));
// expect: ab|abcd|x3-ab.|x3-ab|hi!?
// expect: hi
// expect: q qrs
// expect: e efg
// expect: wwww
// expect: 42. 3 HIX
// expect: 7. 12. True
