// exit with a value needs a result variable; the main program has none. The failure carries
// the line of the exit.
x := 1;

exit(5);
// expect error: No Result variable found for exit() at line 4
// expect error line: exit(5);
