// String building: one text grown by appending numbers and separators.
{
  string s = "";
  for (int i = 0; i < 10000; i++)
    s = s + IntToStr(i) + ",";
  say.text(IntToStr(Length(s)));
}
