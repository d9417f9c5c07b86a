// Recursion: the naive Fibonacci numbers.
int fib(int n) {
  if (n < 2) return n;
  return fib(n - 1) + fib(n - 2);
}

{
  say.text(IntToStr(fib(32)));
}
