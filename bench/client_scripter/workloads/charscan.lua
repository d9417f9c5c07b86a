-- A character scan: a long text walked character by character.
local function scan()
  local parts = {}
  for i = 0, 1999 do
    parts[#parts + 1] = "Track " .. tostring(i) .. " of the quiet evening; "
  end
  local s = table.concat(parts)
  local vowels, blanks, digits = 0, 0, 0
  for round = 1, 20 do
    for i = 1, #s do
      local c = string.byte(s, i)
      if c == 97 or c == 101 or c == 105 or c == 111 or c == 117 then
        vowels = vowels + 1
      elseif c == 32 then
        blanks = blanks + 1
      elseif c >= 48 and c <= 57 then
        digits = digits + 1
      end
    end
  end
  return #s .. " " .. vowels .. " " .. blanks .. " " .. digits
end
print(scan())
