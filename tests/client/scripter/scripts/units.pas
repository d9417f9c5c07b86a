// Units named in a uses clause add their routines and constants; a cycle of uses ends.
program Room;
uses Helpers, Room, Cycle.A;
initialization
  console.log(Greet('you'));
  console.log(HelperLimit);
  console.log(CycleValue());
end.
// expect: hello you
// expect: 10
// expect: 7
// expect warning: Text after final end - ignored
