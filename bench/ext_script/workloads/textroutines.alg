// Text routines of other shapes than strings.alg: parts by position, search, delete and insert,
// numbers read back from text, characters by position, comparison of whole texts.
{
  string base = "alpha,beta,gamma,delta,epsilon,zeta,eta,theta";
  int total = 0;
  for (int i = 0; i < 150000; i++) {
    string s = IntToStr(i) + ":" + base;
    int colon = Pos(":", s);
    int n = StrToInt(Copy(s, 1, colon - 1));
    string rest = Copy(s, colon + 1, Length(s) - colon);
    Delete(rest, 1, 6);
    Insert("<", rest, 1);
    int at = Pos("eta", rest);
    if (rest == "<beta,gamma,delta,epsilon,zeta,eta,theta")
      total = total + 1;
    total = total + n % 7 + at + Length(rest) + Ord(rest[2]);
    if (CompareText(Copy(rest, 2, 4), "BETA") == 0)
      total = total + 2;
  }
  say.text(IntToStr(total));
}
