// String lists as the platform has them: sorted lists with their duplicates rule, Find and the
// case rule, objects beside lines, names and values, delimited texts, moves, copies and a sort
// by a script routine.
program LibraryTest;
uses Messages;
function ByLength(List: TStringList; Index1, Index2: integer): integer;
begin
  result := Length(List[Index1]) - Length(List[Index2]);
end;

procedure TryAdd(l: TStringList; s: string);
begin
  try
    l.Add(s);
    console.log('added', s, l.CommaText);
  except
    console.log(Msg());
  end;
end;

begin
  // Sorted lists: duplicates are ignored, accepted or refused; Find gives where a text goes.
  l := TStringList.Create();
  l.CommaText := 'pear,apple,fig';
  l.Sorted := true;
  console.log(l.CommaText, l.Add('FIG'), l.Count);
  l.Duplicates := dupAccept;
  console.log(l.Add('fig'), l.CommaText);
  l.Duplicates := dupError;
  TryAdd(l, 'Apple');
  TryAdd(l, 'kiwi');
  idx := -1;
  console.log(l.Find('grape', idx), idx, l.Find('KIWI', idx), idx);
  try
    l.Insert(0, 'z');
  except
    console.log(Msg());
  end;
  try
    l[0] := 'z';
  except
    console.log(Msg());
  end;
  try
    l.Move(0, 1);
  except
    console.log(Msg());
  end;
  l.Exchange(0, 1);
  console.log(l[0]);
  // Case: a case-sensitive list finds only the same case, and re-sorts when it changes.
  c := TStringList.Create();
  c.CommaText := 'b,B,a,A';
  console.log(c.IndexOf('a'), c.IndexOf('A'));
  c.CaseSensitive := true;
  console.log(c.IndexOf('a'), c.IndexOf('A'));
  c.Sorted := true;
  console.log(c.CommaText);
  c.CaseSensitive := false;
  console.log(c.IndexOf('b') >= 0, c.Sorted);

  // Objects ride beside their lines through moves and copies.
  o := TStringList.Create();
  o.AddObject('first', l);
  o.AddObject('second', c);
  o.InsertObject(0, 'zero', o);
  o.Move(0, 2);
  console.log(o.CommaText, o.Objects[2] = o, o.IndexOfObject(c), o.IndexOfObject(nil));
  o.Objects[0] := nil;
  console.log(Assigned(o.Objects[0]), o.Objects[1].Count);
  twin := TStringList.Create();
  twin.Assign(o);
  console.log(twin.CommaText, twin.Objects[2] = o, twin.Equals(o));
  twin.AddStrings(o);
  twin.AddStrings(['x', 'y']);
  console.log(twin.Count, twin.Equals(o), twin.ToStringArray()[7]);

  // Names and values: an empty value removes its line; a line without "=" has no name.
  v := TStringList.Create();
  v.AddPair('a', '1').AddPair('b', '2');
  v.Add('plain');
  v.Values['a'] := '';
  v.Values['c'] := '3';
  console.log(v.CommaText, v.IndexOfName('C'), v.Names[1], v.KeyNames[1], v.ValueFromIndex[0]);
  v.ValueFromIndex[0] := '20';
  v.NameValueSeparator := ':';
  v.Add('d:4');
  console.log(v.Values['d'], v.Values['b'], v[0]);

  // Delimited texts: quotes keep blanks and delimiters, empty items stay, the strict rule makes
  // blanks part of the items.
  d := TStringList.Create();
  d.CommaText := 'a,,"b c",' + '"say ""hi""",d e,';
  console.log(d.Count, d[1] = '', d[2], d[3], d[4], d[5], d[6] = '');
  console.log(d.CommaText);
  d.Delimiter := ';';
  d.StrictDelimiter := true;
  d.DelimitedText := ' x y ;z';
  console.log(d.Count, '[' + d[0] + ']', d.DelimitedText);
  d.QuoteChar := '''';
  d.Add('it''s');
  console.log(d.DelimitedText);
  try
    d.Delimiter := ';;';
  except
    console.log(Msg());
  end;

  // Text: the line break and whether the last line gets one.
  t := TStringList.Create();
  t.Text := 'one' + #13#10 + 'two' + #10 + #10 + 'four';
  console.log(t.Count, t[2] = '', t.GetText() = 'one' + #13#10 + 'two' + #13#10 + #13#10 + 'four' + #13#10);
  t.LineBreak := '|';
  t.TrailingLineBreak := false;
  console.log(t.Text);
  t.Text := 'a|b';
  console.log(t.Count, t[1]);

  // A sort by a script routine; a sorted list is left as it is.
  s := TStringList.Create();
  s.CommaText := 'ccc,a,bb,dddd,ee';
  s.CustomSort(@ByLength);
  console.log(s.CommaText);
  s.Sort();
  console.log(s.CommaText);
  s.Capacity := 100;
  console.log(s.Capacity >= 100, s.Count);
  s.BeginUpdate();
  console.log(s.UpdateCount);
  s.EndUpdate();
  s.Exchange(0, 4);
  console.log(s.CommaText);
  s.Capacity := 2;
end;
// expect: apple,fig,pear 1 3
// expect: 1 apple,fig,fig,pear
// expect: String list does not allow duplicates
// expect: added kiwi apple,fig,fig,kiwi,pear
// expect: False 3 True 3
// expect: Operation not allowed on sorted list
// expect: Operation not allowed on sorted list
// expect: Operation not allowed on sorted list
// expect: fig
// expect: 2 2
// expect: 2 3
// expect: A,B,a,b
// expect: True True
// expect: first,second,zero True 1 -1
// expect: False 4
// expect: first,second,zero True True
// expect: 8 False y
// expect: b=2,plain,c=3 2  plain 2
// expect: 4  b=20
// expect: 7 True b c say "hi" d e True
// expect: a,,"b c","say ""hi""",d,e,
// expect: 2 [ x y ]  x y ;z
// expect:  x y ;z;'it''s'
// expect: One character expected: ';;'
// expect: 4 True True
// expect: one|two||four
// expect: 2 b
// expect: a,bb,ee,ccc,dddd
// expect: a,bb,ccc,dddd,ee
// expect: True 5
// expect: 1
// expect: ee,bb,ccc,dddd,a
// expect error: List capacity out of bounds (2)
