// Only an object can be raised; a text raised in the main program is an error at its line, as
// any other error there.
x := 1;
raise 'text';
// expect error: Object instance expected at line 3
// expect error line: raise 'text';
