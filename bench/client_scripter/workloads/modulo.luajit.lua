-- Integer arithmetic with div and mod: a checksum over remainders and a greatest-common-divisor
-- loop.
-- LuaJIT's dialect (Lua 5.1): math.floor of a quotient for integer division.
local function checksum()
  local sum = 0
  for i = 1, 9000000 do
    sum = (sum + i * 7 % 13 + i % 97) % 1000003
  end
  local g = 0
  for a = 1, 900000 do
    local x = a * 31
    local y = 1000
    while y ~= 0 do
      local t = x % y
      x = y
      y = t
    end
    g = g + x + math.floor(x / 7)
  end
  return sum .. " " .. g
end
print(checksum())
