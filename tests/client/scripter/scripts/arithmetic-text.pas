// Texts meet numbers: "+" with text on the left reads it leniently, "-", "*" and "/" read any
// text operand leniently, and the variables involved keep their texts.
console.log('5' + 3);
console.log(VarType('5' + 3));
console.log('abc' + 1);
console.log('5' + '3');
console.log('12abc' - 1);
console.log('1e5' * 1);
console.log('1e+5' * 1);
console.log(-'2.5');
console.log('3,5' / 2);
s := '7';
console.log(10 - s, 2 * s, 14 / s);
console.log(s, VarType(s));
// expect: 8
// expect: 5
// expect: 1
// expect: 53
// expect: -1
// expect: 100000
// expect: 0
// expect: -2.5
// expect: 1.75
// expect: 3 14 2
// expect: 7 258
