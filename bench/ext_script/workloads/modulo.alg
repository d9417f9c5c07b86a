// Integer arithmetic with %: a checksum over remainders and a greatest-common-divisor loop.
{
  int sum = 0;
  for (int i = 1; i <= 9000000; i++) {
    sum = (sum + i * 7 % 13 + i % 97) % 1000003;
  }
  int g = 0;
  for (int a = 1; a <= 900000; a++) {
    int x = a * 31;
    int y = 1000;
    while (y != 0) {
      int t = x % y;
      x = y;
      y = t;
    }
    g = g + x;
  }
  say.text(IntToStr(sum) + " " + IntToStr(g));
}
