// String routines: case mapping, search, parts, length and comparison of generated texts.
{
  int total = 0;
  for (int i = 0; i < 200000; i++) {
    string s = "Item number " + IntToStr(i) + " of the list";
    string u = Uppercase(s);
    int p = Pos("OF", u);
    string part = Copy(u, p, 6);
    string low = Lowercase(part);
    total = total + p + Length(low) + Length(Trim("  " + part + "  "));
    if (CompareText(low, part) == 0) total++;
  }
  say.text(IntToStr(total));
}
