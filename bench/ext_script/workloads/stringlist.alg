// String-list search: case-insensitive IndexOf over a list of names, found and missing.
{
  TStringList names = new TStringList();
  for (int i = 0; i < 2000; i++)
    names.Add("Track name " + IntToStr(i));
  int found = 0;
  for (int q = 0; q < 2000; q++) {
    found = found + names.IndexOf("TRACK NAME " + IntToStr(q * 7 % 2500));
  }
  say.text(IntToStr(found));
}
