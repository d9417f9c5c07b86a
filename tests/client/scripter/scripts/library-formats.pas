// Number and date patterns, colours, checksums and byte conversions of the library.
console.log(FormatFloat('0.00', 3.14159), FormatFloat('#,##0.0#', 1234567.5), FormatFloat('0.###', -0.5), FormatFloat('000', 7));
d := StrToDateFmt('05.03.2024 14:07:09');
console.log(FormatDateTime('yyyy-mm-dd hh:nn:ss', d), FormatDateTime('yyyy-mm-dd', StrToDateFmt('2024/12/31', 'yyyy/mm/dd')));
console.log(HTMLColortoHex(255), HTMLColortoStr($FF8000), CalcStrCrc32('123456789'));
b := Base64DecodetoBytes('AQID');
console.log(Length(b), b[2], Length(StringtoBytes('abc')));
StrToDateFmt('31.02.2024 10:00:00');
// expect: 3.14 1,234,567.5 -0.5 007
// expect: 2024-03-05 14:07:09 2024-12-31
// expect: FF0000 #0080FF 3421780262
// expect: 3 3 3
// expect error: Invalid argument to date encode
