// A class whose constructor is registered only on an ancestor is not built as the ancestor.
c := TTestChild.Create('c');
console.log(c.ClassName, c.Describe(2));
g := TTestGrandChild.Create('g');
// expect: TTestChild number 2
// expect error: Class TTestGrandChild has no constructor Create of its own
