// A parse error inside a unit names the unit and its line.
program Lost;
uses Broken;
initialization
end.
// expect error: Operation expected but oops found at line 8 unit Broken
