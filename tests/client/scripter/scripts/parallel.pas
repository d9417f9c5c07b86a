// A parallel counting loop runs its passes one after another in ascending order of its bounds.
parallel for i := 3 to 1 do console.log(i);
parallel for i := 1 to 2 do console.log(i);
// expect: 1
// expect: 2
// expect: 3
// expect: 1
// expect: 2
