// Built-in members of plain values, and index checks of texts and arrays.
s := '  hello ';
h := 'hello';
d := 3.7;
m := -3.7;
i := 42;
console.log(h.substring(1, 3), h.substring(1), h.length, s.trim, h.toupper);
console.log(d.tointeger, m.tointeger, i.tostring + '!', '12'.tointeger + 1);
c := h.tochararray;
console.log(Length(c), c[4]);
a := [10, 20];
a[1] += 5;
t := 'abc';
t[2] := 'x';
console.log(a[1], t);
console.log(t[4]);
// expect: ell ello 5 hello HELLO
// expect: 3 -3 42! 13
// expect: 5 o
// expect: 25 axc
// expect error: String index out of range: 4
