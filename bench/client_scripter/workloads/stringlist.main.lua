-- String-list search in the main chunk.
local function indexOf(list, s)
  local want = string.upper(s)
  for i = 1, #list do
    if string.upper(list[i]) == want then return i - 1 end
  end
  return -1
end
local names = {}
for i = 0, 1999 do
  names[#names + 1] = "Track name " .. tostring(i)
end
local found = 0
for q = 0, 1999 do
  found = found + indexOf(names, "TRACK NAME " .. tostring(q * 7 % 2500))
end
print(found)
