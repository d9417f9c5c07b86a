// StrToFloat reads "." as the decimal point, the one the system writes numbers with: a comma is
// no decimal point and no thousands separator ("1,000" is not 1), and hexadecimal is no float.
console.log(StrToFloat('1.5'), StrToFloat(' 2.25 '), StrToFloat('-1e3'), StrToFloat('+.5'));
console.log(StrToFloatDef('1,000', -1), StrToFloatDef('1,5', -1), StrToFloatDef('$10', -1), StrToFloatDef('', -1));
try
  StrToFloat('1,000');
except
  console.log(Copy(ExceptionMessage(), 1, 43));
end;
// expect: 1.5 2.25 -1000 0.5
// expect: -1 -1 -1 -1
// expect: '1,000' is not a valid floating point value
