// Comparisons: null against a value, objects against nil, texts and numbers.
console.log(1 = Null, 1 <> Null, Null = Null);
o := nil;
console.log(o = nil, o <> nil, console = nil, console <> nil);
console.log('abc' < 'abd', 'b' > 'a', 2 >= 2.0, '10' > 9);
x := 5;
console.log(x is Integer, 'a' is Integer, 2.5 is Double);
// expect: False True True
// expect: True False False True
// expect: True True True True
// expect: True False True
