// A script that runs an engine with its own text, which runs another, and so on: the engines
// share the thread's native stack, so the nesting stops with a script error instead of
// overflowing the host's stack. The text holds no quote; #39 makes the inner one.
t := 'p := THtScriptParser.Create(#116 + #32 + #58 + #61 + #32 + #39 + t + #39 + #59 + t); p.Run();';
p := THtScriptParser.Create(#116 + #32 + #58 + #61 + #32 + #39 + t + #39 + #59 + t); p.Run();
// expect error: Stack overflow: routine calls nested too deeply
