// Sorting in the script with the array in a global variable: the recursive quicksort of
// quicksort.alg, its routine reading and writing the global instead of a parameter.
array a;

void qsort(int lo, int hi) {
  while (lo < hi) {
    int p = a[(lo + hi) / 2];
    int i = lo;
    int j = hi;
    while (i <= j) {
      while (a[i] < p) i++;
      while (a[j] > p) j--;
      if (i <= j) {
        int t = a[i];
        a[i] = a[j];
        a[j] = t;
        i++;
        j--;
      }
    }
    if (j - lo < hi - i) {
      qsort(lo, j);
      lo = i;
    } else {
      qsort(i, hi);
      hi = j;
    }
  }
}

{
  int n = 300000;
  a = [];
  SetLength(a, n);
  int seed = 12345;
  for (int i = 0; i < n; i++) {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    a[i] = seed % 1000000;
  }
  qsort(0, n - 1);
  int bad = 0;
  int check = 0;
  for (int i = 1; i < n; i++) {
    if (a[i - 1] > a[i]) bad++;
    check = (check * 31 + a[i]) % 1000000007;
  }
  say.text(IntToStr(bad) + " " + IntToStr(check));
}
