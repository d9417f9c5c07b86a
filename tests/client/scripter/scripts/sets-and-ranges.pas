// Membership in array literals with ranges, characters and negative bounds.
console.log(4 in [1, 3..5], 6 in [1, 3..5], 1 in [1, 3..5]);
console.log('b' in ['a'..'c'], 'd' in ['a'..'c'], 3 not in [1, 2]);
a := -5;
b := -1;
console.log(-5 in [a..b], -1 in [a..b], -6 in [a..b]);
console.log(-2 in [1..-2], -2 in [-3..-1], 0 in [-3..-1]);
console.log(Length([1, 2..3, 'x']), Length([]));
// expect: True False True
// expect: True False True
// expect: True True False
// expect: False True False
// expect: 3 0
