// Trunc, Floor and Ceil take every value whose result is a 32-bit integer, the smallest one
// included; a result beyond 32 bits fails.
console.log(Trunc(-2147483648.0), Floor(-2147483648.0), Ceil(-2147483648.0));
console.log(Trunc(-2147483648.9), Ceil(-2147483648.5), Trunc(2147483647.9), Floor(2147483647.5));
console.log(Floor(-0.5), Ceil(-0.5), Trunc(-0.5), Floor(2.5), Ceil(2.5));
try console.log(Trunc(2147483648.0)); except console.log(Copy(ExceptionMessage(), 1, 17)); end;
try console.log(Trunc(-2147483649.0)); except console.log(Copy(ExceptionMessage(), 1, 17)); end;
try console.log(Floor(-2147483648.5)); except console.log(Copy(ExceptionMessage(), 1, 32)); end;
try console.log(Ceil(2147483647.5)); except console.log(Copy(ExceptionMessage(), 1, 32)); end;
// expect: -2147483648 -2147483648 -2147483648
// expect: -2147483648 -2147483648 2147483647 2147483647
// expect: -1 0 0 2 3
// expect: Range check error
// expect: Range check error
// expect: Invalid floating point operation
// expect: Invalid floating point operation
