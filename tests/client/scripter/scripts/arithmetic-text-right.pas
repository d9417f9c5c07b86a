// A number on the left and a text on the right is the general sum, which needs a number.
x := 1 + 'abc';
// expect error: Could not convert variant of type (String) into type (Double) at line 1
