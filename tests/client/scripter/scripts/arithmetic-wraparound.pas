// Two 32-bit integers add, subtract and multiply with wrap-around; other pairs widen. A literal
// of magnitude 2147483647 or more is a 64-bit item, so -2147483647 - 2 does not wrap.
console.log(2147483647 + 1);
console.log(VarType(2147483647));
console.log(-2147483647 - 2);
console.log(-2147483646 - 3);
console.log(65536 * 65536);
console.log(VarType(2147483648));
console.log(2147483648 + 1);
console.log(VarType(4294967296 + 1));
console.log(7 div 2, 7 mod 2, -7 div 2, 7 / 2);
console.log(1 shl 31, 5 xor 3, 12 and 10, 12 or 3);
console.log(2.5 + 1, 1 + 2.5, 0.5 * 4);
// expect: -2147483648
// expect: 3
// expect: -2147483649
// expect: 2147483647
// expect: 0
// expect: 19
// expect: 2147483649
// expect: 20
// expect: 3 1 -3 3.5
// expect: -2147483648 6 8 15
// expect: 3.5 3.5 2
