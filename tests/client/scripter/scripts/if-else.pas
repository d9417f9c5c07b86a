// A ";" right after the then-branch ends the if; an else after it starts nothing.
if true then x := 1;
else x := 2;
// expect error: Unexpected token else at line 3
