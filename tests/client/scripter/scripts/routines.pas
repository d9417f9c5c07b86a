// Routine parameters: defaults, zeros of omitted ones, var parameters, routines as values,
// anonymous routines and exit with a value.
function Sum(a: integer; b: integer = 2): integer;
begin
  result := a + b;
end;
function Both(a, b: integer = 2): string;
begin
  result := IntToStr(a) + '/' + IntToStr(b);
end;
function Greet(name: string; suffix: string): string;
begin
  result := 'hi ' + name + suffix + '.';
end;
procedure Bump(var v: integer; by: integer);
begin
  v := v + by;
  by := 0;
end;
function Early(x: integer): integer;
begin
  if x > 0 then exit(x * 10);
  result := -1;
end;
function Twice(x: integer): integer;
begin
  result := x * 2;
end;
console.log(Sum(1), Sum(1, 5), Both(), Both(7));
console.log(Greet('ann', '!'));
n := 1;
step := 4;
Bump(n, step);
Bump(100, 1);
console.log(n, step);
console.log(Early(3), Early(-3));
f := @Twice;
console.log(f(21));
g := function(x: integer): integer begin result := x + 100 end;
console.log(g(1), g(f(2)));
console.log(VarType(Sum(1.6)), Sum('3'));
// expect: 3 6 0/2 7/2
// expect: hi ann!.
// expect: 5 4
// expect: 30 -1
// expect: 42
// expect: 101 104
// expect: 3 5
