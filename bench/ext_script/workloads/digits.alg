// Remainders and integer division on values of no declared type and on a global: the digit sums
// of the first million and a half numbers, then a modular power.
int total;
{
  for (int i = 1; i <= 1500000; i++) {
    variant n = i;
    while (n > 0) {
      total = total + n % 10;
      n = n / 10;
    }
  }
  variant p = 1;
  variant m = 1000000007;
  for (int k = 0; k < 2000000; k++)
    p = p * 31 % m;
  say.text(IntToStr(total) + " " + IntToStr(p));
}
