// The string helper's members on plain texts: positions from 0, case kept unless IgnoreCase is
// given (then every letter folds); tointeger is as strict as StrToInt.
s := 'one,two;three two';
console.log(s.Contains('two'), s.Contains('TWO'), s.IndexOf('two'), s.IndexOf('two', 5), s.IndexOf('x'), s.LastIndexOf('two'));
console.log(s.StartsWith('one'), s.EndsWith('two'), s.IsEmpty, ''.IsEmpty, s.Replace('two', '2'), s.Replace('', 'x') = s);
p := s.Split([',', ';']);
console.log(Length(p), p[0], p[1], p[2], Length('a b'.Split(' ')));
console.log('7'.PadLeft(3, '0'), 'ab'.PadRight(4) + '|', '  x  '.TrimLeft + '|', '|' + '  x  '.TrimRight, '42'.tointeger + 1);
console.log('Привет'.StartsWith('ПРИ', true), 'Привет'.StartsWith('ПРИ'), 'Ωμέγα'.EndsWith('ΈΓΑ', true), 'ab'.StartsWith('abc', true), 'ab'.EndsWith('', true));
console.log('abc'.Equals('abc'), 'abc'.Equals('ABC'), 'b'.CompareTo('a'), 'a'.CompareTo('b'), 'x'.CompareTo('x'));
console.log('abcdef'.Remove(2), 'abcdef'.Remove(1, 2), 'abc'.Remove(9), 'abc'.Insert(1, 'XY'), 'abc'.Insert(9, '!'), 'a-b-c'.CountChar('-'));
console.log('it''s'.QuotedString, 'x'.QuotedString('"'), '''it''''s'''.DeQuotedString, '"a"'.DeQuotedString('"'), 'plain'.DeQuotedString, 'abc'.Chars(1));
console.log('a,b;c'.IndexOfAny([',', ';']), 'a,b;c'.IndexOfAny([',', ';'], 2), 'a,b;c'.LastIndexOfAny([',', ';']), 'abc'.IndexOfAny(['x']),
  'c:/a/b.txt'.LastDelimiter('/.'), 'a b'.IsDelimiter(' ', 1), 'a b'.IsDelimiter(' ', 5));
console.log('xxaxx'.TrimStart(['x']) + '|', 'xxaxx'.TrimEnd(['x']), '  a '.TrimStart + '|', 'Straße ёж'.ToUpperInvariant, 'ÄÖ'.ToLowerInvariant);
try
  x := 'abc'.Chars(3);
except
  console.log(Copy(ExceptionMessage(), 1, 28));
end;
try
  x := '5.5'.tointeger;
except
  console.log(Copy(ExceptionMessage(), 1, 34));
end;
// expect: True False 4 14 -1 14
// expect: True True False True one,2;three 2 True
// expect: 3 one two three two 2
// expect: 007 ab  | x  | |  x 43
// expect: True False True False True
// expect: True False 1 -1 0
// expect: ab adef abc aXYbc abc! 2
// expect: 'it''s' "x" it's a plain b
// expect: 1 3 3 -1 6 True False
// expect: axx| xxa a | STRAßE ЁЖ äö
// expect: String index out of range: 3
// expect: '5.5' is not a valid integer value
