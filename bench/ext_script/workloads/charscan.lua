-- Character scan: a text of arg[1] characters (Latin or, with arg[2] "cyrillic", Cyrillic) read
-- one character at a time, by position for Latin text and by utf8.codes for Cyrillic. Every
-- length makes the same number of reads.
local size = tonumber(arg[1])
local words = "the quick brown fox jumps over a lazy dog and "
local a, e, i, o, u = "a", "e", "i", "o", "u"
local cyrillic = arg[2] == "cyrillic"
if cyrillic then
  words = "съешь же ещё этих мягких французских булок да выпей чаю "
  a, e, i, o, u = "а", "е", "и", "о", "у"
end
local s = ""
while utf8.len(s) < size do
  s = s .. words
end
s = s:sub(1, utf8.offset(s, size + 1) - 1)
local reads = 2400000
local found = 0
local spaces = 0
for round = 1, reads // size do
  if cyrillic then
    for _, code in utf8.codes(s) do
      local c = utf8.char(code)
      if c == " " then
        spaces = spaces + 1
      elseif c == a or c == e or c == i or c == o or c == u then
        found = found + 1
      end
    end
  else
    for k = 1, size do
      local c = s:sub(k, k)
      if c == " " then
        spaces = spaces + 1
      elseif c == a or c == e or c == i or c == o or c == u then
        found = found + 1
      end
    end
  end
end
print(found .. " " .. spaces)
