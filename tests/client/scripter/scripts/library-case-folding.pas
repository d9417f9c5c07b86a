// Lists, settings files and name patterns that compare without regard to case fold every letter
// that has a case, as the system's own lists do (Cyrillic, Greek, accented Latin), the same in
// every user language; a case-sensitive list still tells the cases apart. Sorted lists order the
// folded letters by their codes, not by a language's alphabet.
program LibraryTest;
begin
  l := TStringList.Create();
  l.CommaText := 'Ёлка,Straße,ΟΔΟΣ,Äpfel,apple';
  console.log(l.IndexOf('ёЛКА'), l.IndexOf('STRASSE'), l.IndexOf('οδοσ'), l.IndexOf('äPFEL'), l.IndexOf('ä'));
  l.Sorted := true;
  console.log(l.CommaText);
  idx := -1;
  console.log(l.Find('ÖL', idx), idx, l.Find('ΟΔΟΣ', idx), idx, l.IndexOf('straSSE'), l.IndexOf('STRAßE'));
  console.log(l.Add('ЁЛКА'), l.Count);
  l.CaseSensitive := true;
  console.log(l.IndexOf('ёЛКА'), l.IndexOf('Ёлка'));

  // Names of name=value lines.
  v := TStringList.Create();
  v.Values['Громкость'] := '7';
  v.Values['ГРОМКОСТЬ'] := '8';
  console.log(v.Count, v.Values['громкость'], v.IndexOfName('ГРОМКОСТЬ'));

  // Settings files: sections and keys.
  name := TPath.GetTempFileName();
  ini := TIniFile.Create(name);
  ini.WriteString('Настройки', 'Голос', 'Анна');
  ini.WriteString('НАСТРОЙКИ', 'ГОЛОС', 'Ирина');
  console.log(ini.ReadString('настройки', 'голос', '?'), ini.SectionExists('nастройки'), ini.ValueExists('НАСТРОЙКИ', 'голос'));
  ini.Free;
  TFile.Delete(name);

  // Name patterns.
  console.log(TPath.MatchesPattern('ПЕСНЯ.MP3', 'песня.*', false), TPath.MatchesPattern('ПЕСНЯ.MP3', 'песня.*', true),
    TPath.MatchesPattern('Ωδή.ogg', 'ωΔ?.OGG', false));
end;
// expect: 0 -1 2 3 -1
// expect: apple,Straße,Äpfel,ΟΔΟΣ,Ёлка
// expect: False 3 True 3 -1 1
// expect: 4 5
// expect: -1 4
// expect: 1 8 0
// expect: Ирина False True
// expect: True False True
