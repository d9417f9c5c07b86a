// Text growth: SetLength by one byte at a time to a million bytes, then the length and the
// length without the padding read back.
{
  int n = 1000000;
  string s = "x";
  for (int i = 1; i < n; i++)
    SetLength(s, i + 1);
  say.text(IntToStr(Length(s)) + " " + IntToStr(Length(Trim(s))));
}
