// A uses clause naming a unit that nobody supplies stops the parse.
program Lost;
uses Nowhere;
initialization
end.
// expect error: Unit Nowhere not found at line 3
