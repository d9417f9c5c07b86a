// Counting loops move the loop variable in place when ascending and set it per pass when
// descending; "in" loops walk arrays, texts and give the index.
for i := 1 to 3 do ;
console.log(i);
for i := 3 downto 1 do ;
console.log(i);
i := 99;
for i := 5 to 1 do console.log('no pass');
console.log(i);
for i := 1 to 5 do
begin
  console.log(i);
  i := i + 1;
end;
console.log(i);
for i := 5 downto 1 do
begin
  console.log(i);
  i := 0;
end;
for c in 'abc' index n do console.log(c + IntToStr(n));
for x in [10, 20] index n do console.log(x, n);
n := 0;
while n < 3 do n := n + 1;
console.log(n);
repeat n := n - 1; until n = 0;
console.log(n);
// expect: 4
// expect: 1
// expect: 99
// expect: 1
// expect: 3
// expect: 5
// expect: 7
// expect: 9
// expect: 11
// expect: 5
// expect: 4
// expect: 3
// expect: 2
// expect: 1
// expect: a1
// expect: b2
// expect: c3
// expect: 10 0
// expect: 20 1
// expect: 3
// expect: 0
