// Routines on the raw argument stack: Decode, StrIn, InRange, Max, Min, Format, Delete, Insert,
// FreeAndNil, also inside larger expressions.
console.log(Decode(2, 1, 'a', 2, 'b'), Decode(5, 1, 'a', 2, 'b', 'z'), VarType(Decode(3, 1, 'a')));
console.log('<' + Decode(2, 1, 'a', 2, 'b') + '>', StrIn('b', 'a', 'b'), 1 + Ord(StrIn('q', 'a')));
console.log(Max(1, 1.5), Min(2, 2), Max(3, 7), InRange(5, 1, 5), InRange(6, 1, 5));
console.log(Format('%d-%s', [1, 'x']), Format('%.3f|%5s|%x', [2.5, 'ab', 255]));
s := 'abcdef';
Delete(s, 2, 3);
t := 'world';
Insert('hello ', t, 1);
console.log(s, t);
l := TStringList.Create();
FreeAndNil(l);
FreeAndNil(l);
console.log(VarType(l));
kept := ReleaseObject(TStringList.Create());
kept.Add('stays');
console.log(kept.Count);
try
  ReleaseObject(5);
except
  on E: Exception do console.log(Copy(E.Message, 1, 24));
end;
Delete('literal', 1, 1);
// expect: b z 1
// expect: <b> True 1
// expect: 1.5 2 7 True False
// expect: 1-x 2.500|   ab|FF
// expect: aef hello world
// expect: 1
// expect: 1
// expect: Object instance expected
// expect error: Variable required for Delete procedure
