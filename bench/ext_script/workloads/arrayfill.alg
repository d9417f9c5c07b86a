// Array fill and sum: one pass writes every element, ten passes read them back.
{
  int n = 1000000;
  array a = [];
  SetLength(a, n);
  for (int i = 0; i < n; i++)
    a[i] = i * 3 + 1;
  int sum = 0;
  for (int round = 0; round < 10; round++)
    for (int i = 0; i < n; i++)
      sum = sum + a[i];
  say.text(IntToStr(sum));
}
