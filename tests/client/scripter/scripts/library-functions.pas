// Plain library functions: numbers, texts and dates.
console.log(Abs(-2.5), Sqr(3), Odd(3), Pred(5), Succ(5), Ord('A'), Ceil(1.2), Floor(-1.2));
console.log(Trim('  x  ') + '|', AnsiUpperCase('abc'), QuotedStr('it''s'), CompareText('a', 'B'));
console.log(StrToIntDef('12x', 7), IntToHex(255, 4), SameText('Ab', 'aB'), StartsWith('abc', ''), EndsWith('abc', ''));
d := EncodeDate(2024, 2, 29);
console.log(FormatDateTime('yyyy-mm-dd dddd', d), YearOf(d), MonthOf(d), DayOf(d), DaysInMonth(d), DayOfWeek(d));
console.log(FormatDateTime('yyyy-mm-dd hh:nn', IncMonth(d, 12) + EncodeTime(13, 5, 0, 0)), MonthNameEn(12), DayNameEn(8) = '');
console.log(RoundTo(1.2345, -2), Power(2, 10), High(integer), High(word), High('abc'));
p := SplitString('a,b;c', ',;');
console.log(Length(p), p[2]);
console.log(Swap(4660), Swap(305419896), Swap(-2));
console.log(EncodeDate(2023, 2, 29));
// expect: 2.5 9 True 4 6 65 2 -2
// expect: x| ABC 'it''s' -1
// expect: 7 00FF True False True
// expect: 2024-02-29 Thursday 2024 2 29 29 5
// expect: 2025-02-28 13:05 December True
// expect: 1.23 1024 2147483647 32767 3
// expect: 3 c
// expect: 13330 305428566 -257
// expect error: Invalid argument to date encode
