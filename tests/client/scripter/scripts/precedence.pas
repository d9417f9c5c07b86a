// Operator precedence: unary operators bind tightest, then * / div mod and shl shr, then
// + - or xor, then comparisons; equal precedence groups to the left.
console.log(2 + 3 * 4, (2 + 3) * 4, 10 - 2 - 3, 2 * 3 mod 4);
console.log(1 shl 2 + 1, 1 + 2 = 3, 8 div 2 div 2, 2 - -3);
console.log(1 < 2 = true, 3 or 4 and 1);
console.log(-2 * 3, -(2 + 3) * 2);
// expect: 14 20 5 2
// expect: 5 True 2 5
// expect: True 3
// expect: -6 -10
