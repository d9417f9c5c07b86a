// The string helper's members on plain texts: positions from 0, case kept; tointeger is as
// strict as StrToInt.
s := 'one,two;three two';
console.log(s.Contains('two'), s.Contains('TWO'), s.IndexOf('two'), s.IndexOf('two', 5), s.IndexOf('x'), s.LastIndexOf('two'));
console.log(s.StartsWith('one'), s.EndsWith('two'), s.IsEmpty, ''.IsEmpty, s.Replace('two', '2'), s.Replace('', 'x') = s);
p := s.Split([',', ';']);
console.log(Length(p), p[0], p[1], p[2], Length('a b'.Split(' ')));
console.log('7'.PadLeft(3, '0'), 'ab'.PadRight(4) + '|', '  x  '.TrimLeft + '|', '|' + '  x  '.TrimRight, '42'.tointeger + 1);
try
  x := '5.5'.tointeger;
except
  console.log(Copy(ExceptionMessage(), 1, 34));
end;
// expect: True False 4 14 -1 14
// expect: True True False True one,2;three 2 True
// expect: 3 one two three two 2
// expect: 007 ab  | x  | |  x 43
// expect: '5.5' is not a valid integer value
