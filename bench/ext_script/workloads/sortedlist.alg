// Sorted string-list look-ups: IndexOf on a sorted list of 1,000 keys, with the query in
// another letter case, found and missing.
{
  TStringList keys = new TStringList();
  keys.Sorted = true;
  for (int i = 0; i < 1000; i++)
    keys.Add("Key " + IntToStr(i * 7919 % 1000));
  int sum = 0;
  int missing = 0;
  for (int q = 0; q < 300000; q++) {
    int at = keys.IndexOf("KEY " + IntToStr(q % 1300));
    if (at < 0)
      missing++;
    else
      sum = sum + at;
  }
  say.text(IntToStr(sum) + " " + IntToStr(missing));
}
