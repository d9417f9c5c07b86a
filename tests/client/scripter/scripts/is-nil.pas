// "is" with a nil object on the left is an error; a nil that is a plain 0 is simply no object.
var nilobj: TObject = nil;
begin
  zero := nil;
  console.log(zero is TObject, VarType(zero), VarType(nilobj));
  ok := nilobj is TObject;
end;
// expect: False 3 22
// expect error: Object is nul at line 5
