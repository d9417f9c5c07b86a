// Format as the platform has it: "%x" and "%u" of a negative integer give its 32-bit form,
// argument indexes and widths from the arguments work, widths and precisions of texts count
// UTF-16 characters without cutting a pair in two, and C's printf flags are refused.
console.log(Format('%x|%u|%x|%d', [-1, -1, -255, 5000000000]));
console.log(Format('%d %d %0:d %d|%1:s %0:s %s', [10, 20, 'c']));
console.log(Format('%*d|%-*d|%*.*f|', [5, 42, 4, 7, 8, 2, 123.456]));
s := 'a' + #$D83D#$DE00 + 'b';
console.log(Length(s), Length(Format('%.2s', [s])), Length(Format('%.3s', [s])), Length(Format('%6s', [s])));
console.log(Format('[%5s][%-5s][%.2s]', ['ab', 'ab', 'abc']));
console.log(Format('%.1f %.0f %.0f %.2e %n', [0.25, 2.5, -0.5, 125, -1234567.891]));
for f in ['%+d', '% d', '%#x', '%d %d'] do
  try
    console.log(Format(f, [1]));
  except
    console.log(Copy(ExceptionMessage(), 1, ExceptionMessage().IndexOf(' at line')));
  end;
// expect: FFFFFFFF|4294967295|FFFFFF01|5000000000
// expect: 10 20 10 20|20 10 20
// expect:    42|7   |  123.46|
// expect: 4 1 3 6
// expect: [   ab][ab   ][ab]
// expect: 0.3 3 -1 1.3E+002 -1,234,567.89
// expect: Format '%+d' invalid or incompatible with argument
// expect: Format '% d' invalid or incompatible with argument
// expect: Format '%#x' invalid or incompatible with argument
// expect: No argument for format '%d %d'
