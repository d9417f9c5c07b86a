// A member the console does not know is an error, not a silent call.
console.shout('x');
// expect error: Method shout not found in class THtConsole at line 1
