l := TStringList.Create();
l.CommaText := 'Ёлка,Straße,ΟΔΟΣ,Äpfel,apple';
l.Sorted := true;
i := -1;
console.log(l.IndexOf('ёЛКА'), l.Find('ÖL', i), i, l.Values['Ёлка'], AnsiSameText('Ä', 'ä'));
s := 'it''s a,b;c';
console.log(s.StartsWith('IT', true), s.QuotedString, s.QuotedString.DeQuotedString, s.Remove(2, 3),
  s.Insert(1, 'x'), s.IndexOfAny([',', ';']), s.TrimEnd(['c']), s.Chars(0), s.CountChar('a'),
  TPath.MatchesPattern('ПЕСНЯ.mp3', 'песня.*', false));
