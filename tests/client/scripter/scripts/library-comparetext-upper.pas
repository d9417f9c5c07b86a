// CompareText folds a to z to upper case before comparing, as the platform's does: "_" (between
// the upper- and the lower-case letters) orders after every letter, "[" too, and "`" after them.
console.log(CompareText('a', '_'), CompareText('_', 'A'), CompareText('Z', '['), CompareText('`', 'z'));
console.log(CompareText('abc', 'ABC'), CompareText('abc', 'ABD'), CompareText('b_', 'BA'), CompareText('', 'a'));
// expect: -1 1 -1 1
// expect: 0 -1 1 -1
