// Arrays changed as a whole through the array functions, on globals and on a routine's locals:
// the former length comes back, an insert beyond the end appends, shuffling keeps the elements.
var g: array of variant;

function Build(n: integer): string;
var a: array of integer;
    i: integer;
begin
  for i := 1 to n do
    arrayAdd(a, i * 10);
  arrayInsert(a, 1, 15);
  arrayDelete(a, 0);
  arrayChange(a, 0, 5);
  result := implode(',', a);
end;

var sum, i: integer;
begin
  console.log(arrayAdd(g, 'a'), arrayAdd(g, 'b'));
  console.log(arrayInsert(g, 5, 'z'), implode(',', g));
  console.log(arrayInsert(g, 0, 'first'), implode(',', g));
  arrayChange(g, 1, 'A');
  console.log(arrayDelete(g, 2), implode(',', g));
  console.log(arrayIndexOf(g, 'z'), arrayIndexOf(g, 'q'), arrayValueExists(g, 'A'));
  arrayAdd(g, 7);
  console.log(arrayIndexOf(g, '7'), arrayIndexOf(g, 7));
  console.log(Build(4));
  arrayShuffle(g);
  sum := 0;
  for i := 0 to Length(g) - 1 do
    sum := sum + Length(VarToStr(g[i]));
  console.log(Length(g), sum);
  arrayClear(g);
  console.log(Length(g));
  arrayShuffle(g);
  console.log(Length(g));
end;
// expect: 0 1
// expect: 2 a,b,z
// expect: 3 first,a,b,z
// expect: 4 first,A,z
// expect: 2 -1 True
// expect: 3 3
// expect: 5,20,30,40
// expect: 4 8
// expect: 0
// expect: 0
