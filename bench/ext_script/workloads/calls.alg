// Calls with several arguments: a small routine of four parameters called nine million times.
int mix(int a, int b, int c, int d) {
  return a + b * 2 - c + d;
}

{
  int acc = 0;
  for (int i = 0; i < 9000000; i++)
    acc = mix(acc, i, 3, i & 7) & 16777215;
  say.text(IntToStr(acc));
}
