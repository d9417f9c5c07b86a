// The library's containers: string lists (default property, values, sorting, enumeration),
// object lists.
l := TStringList.Create();
l.Add('pear');
l.Add('apple');
l.Add('fig');
l.Sort();
console.log(l.Count, l[0], l.Strings[2], l.IndexOf('FIG'), l.CommaText);
for s in l index idx do
  console.log(idx, s);
l.Text := 'a=1' + sLineBreak + 'b=2';
l.Values['c'] := '3';
console.log(l.Values['b'], l.Names[2], l.Count);
o := TList.Create();
o.Add(l);
o.Add(o);
console.log(o.Count, o[0].Count, o.IndexOf(o));
k := TStringList.Create();
k.Sorted := true;
k.Add('b');
k.Add('a');
console.log(k.CommaText, k.Sorted);
console.log(l[5]);
// expect: 3 apple pear 1 apple,fig,pear
// expect: 0 apple
// expect: 1 fig
// expect: 2 pear
// expect: 2 c 3
// expect: 2 3 1
// expect: a,b True
// expect error: List index out of bounds (5)
