// A character read from a text is a text of its own: writing into it, growing it, lengthening it
// or joining it to itself leaves the text it came from and every later read of the same character
// as they were, in a routine and in the main program; characters compare by their units, against
// characters (beyond the first 256 too) and against longer and empty texts.
var g, h: string;
    kept: array of string;

function Changed(const s: string): string;
var i: integer;
    c, d, e, f: string;
begin
  result := '';
  for i := 1 to Length(s) do
  begin
    c := s[i];
    c[1] := 'Z';
    d := s[i];
    d := d + '+';
    e := s[i];
    SetLength(e, 3);
    f := s[i];
    f := f + f;
    result := result + c + d + '[' + e + ']' + f + s[i] + ' ';
  end;
  result := result + s;
end;

function Compared(const s: string): string;
var i, j: integer;
    c, d: string;
begin
  result := '';
  for i := 1 to Length(s) do
    for j := 1 to Length(s) do
    begin
      c := s[i];
      d := s[j];
      if c < d then
        result := result + '<'
      else if c = d then
        result := result + '='
      else
        result := result + '>';
    end;
end;

console.log(Changed('ab'));
console.log(Compared('a' + #256 + 'b' + #255 + #$FFFF));
g := 'xyz';
h := g[2];
h[1] := 'Q';
SetLength(kept, 2);
kept[0] := g[2];
kept[1] := kept[0] + kept[0];
console.log(g, h, kept[0], kept[1], g[2]);
h := g[2];
console.log(h < 'yy', h > 'x', h = 'y', 'y' = h, h > '', h <> 'Y', 'yy' > h);
// expect: Za+[a  ]aaa Zb+[b  ]bbb ab
// expect: =<<<<>=>><><=<<><>=<>>>>=
// expect: xyz Q y yy y
// expect: True True True True True True True
