// Eval runs a text in the engine's context.
n := 6;
console.log(Eval('n * 7'), Eval('n'));
// expect: 42 6
