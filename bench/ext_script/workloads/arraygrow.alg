// Array growth: SetLength by one element at a time to a million elements, each new one written,
// then the last read back.
{
  int n = 1000000;
  array a = [];
  for (int i = 0; i < n; i++) {
    SetLength(a, i + 1);
    a[i] = i * 3 + 1;
  }
  say.text(IntToStr(Length(a)) + " " + IntToStr(a[n - 1]));
}
