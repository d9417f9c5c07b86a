-- Sorted string-list look-ups: a binary search among 1,000 sorted keys, with the query in
-- another letter case, found and missing.
-- LuaJIT's dialect (Lua 5.1): math.floor of a quotient for integer division.
local keys = {}
for i = 0, 999 do
  keys[#keys + 1] = string.upper("Key " .. tostring(i * 7919 % 1000))
end
table.sort(keys)
local function indexOf(list, s)
  local want = string.upper(s)
  local lo, hi = 1, #list
  while lo <= hi do
    local mid = math.floor((lo + hi) / 2)
    local v = list[mid]
    if v < want then
      lo = mid + 1
    elseif v > want then
      hi = mid - 1
    else
      return mid - 1
    end
  end
  return -1
end
local sum = 0
local missing = 0
for q = 0, 299999 do
  local at = indexOf(keys, "KEY " .. tostring(q % 1300))
  if at < 0 then
    missing = missing + 1
  else
    sum = sum + at
  end
end
print(sum .. " " .. missing)
