// The console hands every level to the debugger; a failed assertion stops the script.
console.log('plain');
console.info(1, 2.5, true);
console.warn('w');
console.error('e');
console.assert(true, 'fine');
console.Log('any case');
console.assert(1 = 2, 'bad');
console.log('not reached');
// expect: plain
// expect: 1 2.5 True
// expect: w
// expect: e
// expect: any case
// expect: bad
// expect error: Assertion failed: bad at line 7
