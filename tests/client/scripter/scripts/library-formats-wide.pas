// Widths and patterns come from the script: a width beyond any text is an error, and wide
// patterns are padded and grouped in one pass, so neither holds the host for long.
console.log(IntToHex(255, 6), IntToHex(-1, 2), IntToHex(0, 0));
try
  console.log(Length(IntToHex(1, 2000000000)));
except
  console.log(Copy(ExceptionMessage(), 1, 13));
end;
s := '#,';
for i := 1 to 400000 do s := s + '0';
t := FormatFloat(s, 1234567);
console.log(Length(t), Copy(t, Length(t) - 8, 9));
console.log(FormatFloat('#,##0', 1234567), FormatFloat('#,##0', 123), FormatFloat('000000', 42));
// expect: 0000FF FFFFFFFF 0
// expect: Text too long
// expect: 533333 1,234,567
// expect: 1,234,567 123 000042
