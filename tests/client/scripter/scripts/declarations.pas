// Constant and variable sections: typed constants are variables that keep their literal, a
// group shares its initial value, string variables start empty.
const
  Limit = 10;
  Name = 'box';
  Half = 0.5;
  Whole = 3.0;
  Big = 3000000000;
  Flag = true;
  Count: string = 5;
var
  a, b: integer = 7;
  s: string;
  w: word;
  c: char;
  untyped;
begin
  console.log(Limit, Name, Half, Whole, VarType(Whole), Big, VarType(Big), Flag);
  console.log(Count, VarType(Count));
  Count := 6;
  console.log(VarType(Count));
  console.log(a, b, '[' + s + ']', VarType(s));
  w := 40000;
  c := 65;
  console.log(w, c, VarType(c));
end;
// expect: 10 box 0.5 3 3 3000000000 19 True
// expect: 5 3
// expect: 258
// expect: 7 7 [] 258
// expect: -25536 65 18
