// A sieve of Eratosthenes over two million numbers, run three times.
{
  int n = 2000000;
  int count = 0;
  for (int round = 0; round < 3; round++) {
    array flags = [];
    SetLength(flags, n + 1);
    for (int i = 2; i <= n; i++)
      flags[i] = true;
    count = 0;
    for (int i = 2; i <= n; i++) {
      if (flags[i]) {
        count++;
        for (int k = i * i; k <= n; k += i)
          flags[k] = false;
      }
    }
  }
  say.text(IntToStr(count));
}
