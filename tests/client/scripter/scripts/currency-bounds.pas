// Currency variables hold the whole range to the fourth decimal, MaxCurrency and MinCurrency
// included, and currency arithmetic is exact there (the other number becomes a currency first,
// a fourth decimal halfway rounds to even); a result beyond the range is an error. As text a
// currency is written as FloatToStr writes its value.
var c, d: currency;
    i: int64;

function Fails(x: currency; y: variant): string;
var r: currency;
begin
  try
    r := x + y;
    result := 'no';
  except
    result := Copy(ExceptionMessage(), 1, 17);
  end;
end;

begin
c := MaxCurrency;
d := MinCurrency;
console.log(c, d, VarType(c), VarType(d));
console.log(c - 922337203685477, d + 922337203685477);
console.log(c > c - 0.0001, c - 0.0001 = c, c = MaxCurrency);
c := c - 1;
console.log(c - 922337203685476);
c := MaxCurrency;
c := c / 2;
console.log(c - 461168601842738);
c := '922337203685477.5807';
d := '-922337203685477.5808';
console.log(c = MaxCurrency, d = MinCurrency, d = -MaxCurrency - 0.0001);
c := 0.0001;
console.log(c / 2, c * 3 / 2, -c / 2, c * 0.5, c * 3 * 0.5);
c := 1.5;
console.log(c * c, c / 7, VarType(c + 1), VarType(c * 1.5));
c := 2.5;
i := c;
console.log(i);
c := 3.5;
i := c;
console.log(i);
i := MaxCurrency;
console.log(i);
console.log(Fails(MaxCurrency, 0.0001), Fails(MinCurrency, -1), Fails(MaxCurrency, MaxCurrency));
try
  c := -MinCurrency;
except
  console.log(Copy(ExceptionMessage(), 1, 17));
end;
end;
// expect: 922337203685478 -922337203685478 6 6
// expect: 0.5807 -0.5808
// expect: True False True
// expect: 0.5807
// expect: 0.7904
// expect: True True True
// expect: 0 0.0002 0 0 0.0002
// expect: 2.25 0.2143 6 6
// expect: 2
// expect: 4
// expect: 922337203685478
// expect: Range check error Range check error Range check error
// expect: Range check error
