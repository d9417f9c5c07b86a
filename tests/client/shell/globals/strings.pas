// Texts as the service's scripts cut, join, search and change them.
var parts: array of string;
begin
  parts := explode(',', 'a,b,c', 2);
  console.log(Length(parts), parts[0], parts[1]);
  parts := explode(', ', 'one, two, , three');
  console.log(implode('/', parts));
  console.log(Length(explode(',', '')), Length(explode(',', 'a,')));
  console.log(implode('-', ['a', Null, 'b']));
  console.log(copy('abcdef', -2), copy('abcdef', 9), copy('abcdef', 3), copy('abcdef', 2, 2));
  console.log(replace('Aa', 'a', 'x'), replace('Aa', 'a', 'x', false), replace('Hello', 'L', '_'));
  console.log(Pos('lo', 'hello'), PosEx('l', 'hello', 4), Pos('x', 'hello'));
  console.log(UpperCase('straße'), LowerCase('ÀÉÎ'));
  console.log(LeaveOnlyNumbers('a1b2c3'), extractFileName('dir\sub/name.ext'));
  console.log(VarToStr(42) + '!', BoolToByte(true));
end;
// expect: 2 a b,c
// expect: one/two//three
// expect: 0 2
// expect: a--b
// expect: ef abcdef cdef bc
// expect: xx xa He__o
// expect: 4 4 0
// expect: STRAßE àéî
// expect: 123 name.ext
// expect: 42! 1
