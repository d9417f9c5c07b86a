// Character scan: a text of Arg(1) characters (Latin or, with Arg(2) "cyrillic", Cyrillic) read
// one character at a time with s[i]. Every length makes the same number of reads, so a reading
// whose cost grows with the position shows as a time that grows with the length.
{
  int size = StrToInt(Arg(1));
  string words = "the quick brown fox jumps over a lazy dog and ";
  string vowels = "aeiou";
  if (Arg(2) == "cyrillic") {
    words = "съешь же ещё этих мягких французских булок да выпей чаю ";
    vowels = "аеиоу";
  }
  string s = "";
  while (Length(s) < size)
    s = s + words;
  s = Copy(s, 1, size);
  string a = vowels[1], e = vowels[2], i = vowels[3], o = vowels[4], u = vowels[5];
  int reads = 2400000;
  int found = 0;
  int spaces = 0;
  for (int round = 0; round < reads / size; round++) {
    for (int k = 1; k <= size; k++) {
      string c = s[k];
      if (c == " ")
        spaces++;
      else if (c == a || c == e || c == i || c == o || c == u)
        found++;
    }
  }
  say.text(IntToStr(found) + " " + IntToStr(spaces));
}
