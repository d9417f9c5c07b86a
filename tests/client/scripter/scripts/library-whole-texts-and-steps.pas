// A text stored as a 64-bit integer is read digit by digit, so every int64 keeps its last digits
// and the limits themselves convert; one past them is a range error. Succ and Pred wrap at the
// ends of the 32-bit range as the integers' "+" and "-" do.
var i: int64;
    u: uint64;

function Stored(text: string): string;
var n: int64;
begin
  try
    n := text;
    Result := IntToStr(n);
  except
    Result := Copy(ExceptionMessage(), 1, 17);
  end;
end;

function Steps(x: integer): string;
begin
  Result := IntToStr(Succ(x)) + ' ' + IntToStr(Pred(x));
end;

begin
for t in ['1234567890123456789', '9223372036854775807', '-9223372036854775808', ' 42 ',
          '+9007199254740993', '9223372036854775808', '-9223372036854775809',
          '99999999999999999999', '12.5', '1e3'] do
  console.log(t, Stored(t));
i := '1234567890123456789';
u := '18446744073709551615';
console.log(i, u, IntToStr('-9007199254740993'));
for x in [2147483647, -2147483648, 0, 1, -1] do
  console.log(x, Steps(x), Succ(x), Pred(x));
end;
// expect: 1234567890123456789 1234567890123456789
// expect: 9223372036854775807 9223372036854775807
// expect: -9223372036854775808 -9223372036854775808
// expect:  42  42
// expect: +9007199254740993 9007199254740993
// expect: 9223372036854775808 Range check error
// expect: -9223372036854775809 Range check error
// expect: 99999999999999999999 Range check error
// expect: 12.5 12
// expect: 1e3 1000
// expect: 1234567890123456789 18446744073709551615 -9007199254740993
// expect: 2147483647 -2147483648 2147483646 -2147483648 2147483646
// expect: -2147483648 -2147483647 2147483647 -2147483647 2147483647
// expect: 0 1 -1 1 -1
// expect: 1 2 0 2 0
// expect: -1 0 -2 0 -2
