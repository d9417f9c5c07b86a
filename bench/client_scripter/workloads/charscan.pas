// A character scan: a long text walked character by character, counting vowels, blanks and
// digits.
function Scan(): string;
var s: string;
    i, round, vowels, blanks, digits: integer;
    c: string;
begin
  s := '';
  for i := 0 to 1999 do
    s := s + 'Track ' + IntToStr(i) + ' of the quiet evening; ';
  vowels := 0;
  blanks := 0;
  digits := 0;
  for round := 1 to 20 do
    for i := 1 to Length(s) do
    begin
      c := s[i];
      if (c = 'a') or (c = 'e') or (c = 'i') or (c = 'o') or (c = 'u') then
        vowels := vowels + 1
      else if c = ' ' then
        blanks := blanks + 1
      else if (c >= '0') and (c <= '9') then
        digits := digits + 1;
    end;
  result := IntToStr(Length(s)) + ' ' + IntToStr(vowels) + ' ' + IntToStr(blanks) + ' ' +
            IntToStr(digits);
end;

console.log(Scan());
