// StrToInt and StrToIntDef take leading blanks (as the platform's conversion skips them), an
// optional sign and decimal digits, or "$" and hexadecimal digits, and nothing else: no fraction,
// exponent, trailing blank or comma is rounded away.
texts := ['5', '-5', '+5', '007', '$1F', '-$10', '$FFFFFFFF', '2147483647', '-2147483648',
  '5.5', '1e3', '5 ', ' 5', '5,5', '', '$', '-', '2147483648', '-2147483649', '$100000000', 'x5', '0x1F'];
line := '';
for i := 0 to High(texts) do
  line := line + ' ' + IntToStr(StrToIntDef(texts[i], -999));
console.log(line);
console.log(StrToInt('-42') + 1, StrToInt('$ff'), StrToInt('   -7'));
for t in ['5.5', '1e3', '5 ', '5,5'] do
  try
    StrToInt(t);
    console.log('accepted', t);
  except
    console.log(Copy(ExceptionMessage(), 1, Length(t) + 31));
  end;
// expect:  5 -5 5 7 31 -16 -1 2147483647 -2147483648 -999 -999 -999 5 -999 -999 -999 -999 -999 -999 -999 -999 -999
// expect: -41 255 -7
// expect: '5.5' is not a valid integer value
// expect: '1e3' is not a valid integer value
// expect: '5 ' is not a valid integer value
// expect: '5,5' is not a valid integer value
