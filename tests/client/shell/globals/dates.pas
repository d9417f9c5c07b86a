// Dates and times taken apart into variables and put together again; counts the functions do
// not know give -1.
var y, m, d, h, n, s, ms: integer;
    t: double;
begin
  t := decodeDate(2000, 12, 31) + decodeTime(23, 59, 58, 999);
  decodeDate(t, y, m, d);
  decodeTime(t, h, n, s, ms);
  console.log(y, m, d, h, n, s, ms);
  console.log(decodeTime(10, 60, 0, 0), decodeDate(1), decodeTime(1, 2, 3));
  console.log(DateTimeToUnix(decodeDate(1970, 1, 1)), DateTimeToUnix(UnixToDateTime(86400 * 365)));
end;
// expect: 2000 12 31 23 59 58 999
// expect: 0 -1 -1
// expect: 0 31536000
