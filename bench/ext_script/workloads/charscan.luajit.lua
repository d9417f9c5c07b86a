-- Character scan: a text of arg[1] characters (Latin or, with arg[2] "cyrillic", Cyrillic) read
-- one character at a time, by position for Latin text and by a pattern of one UTF-8 character
-- for Cyrillic. Every length makes the same number of reads. In LuaJIT's dialect (Lua 5.1): no
-- utf8 library, a floored quotient for integer division.
local size = tonumber(arg[1])
local words = "the quick brown fox jumps over a lazy dog and "
local a, e, i, o, u = "a", "e", "i", "o", "u"
local cyrillic = arg[2] == "cyrillic"
if cyrillic then
  words = "съешь же ещё этих мягких французских булок да выпей чаю "
  a, e, i, o, u = "а", "е", "и", "о", "у"
end
-- One UTF-8 character: a lead byte and its continuation bytes.
local char = "[\1-\127\194-\244][\128-\191]*"
local chars = {}
while #chars < size do
  for c in words:gmatch(char) do
    chars[#chars + 1] = c
  end
end
local s = table.concat(chars, "", 1, size)
local reads = 2400000
local found = 0
local spaces = 0
for round = 1, math.floor(reads / size) do
  if cyrillic then
    for c in s:gmatch(char) do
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
