// exit with a value needs a result variable; the main program has none.
exit(5);
// expect error: No Result variable found for exit()
