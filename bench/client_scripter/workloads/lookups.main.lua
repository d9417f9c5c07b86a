-- Text-keyed look-ups in the main chunk.
local names = {}
local n = 5000
for i = 0, n - 1 do
  local k = i * 7919 % 100003
  names["key" .. tostring(k)] = k
end
local found = 0
local sum = 0
for q = 0, 999999 do
  local k = q * 31 % 120000
  local v = names["key" .. tostring(k)]
  if v then
    found = found + 1
    sum = (sum + v) % 1000003
  end
end
print(found .. " " .. sum)
