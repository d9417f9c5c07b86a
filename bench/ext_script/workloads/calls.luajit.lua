-- Calls with several arguments: a small routine of four parameters called nine million times.
-- LuaJIT's dialect (Lua 5.1): bit.band for masks.
local function mix(a, b, c, d)
  return a + b * 2 - c + d
end
local acc = 0
for i = 0, 8999999 do
  acc = bit.band(mix(acc, i, 3, bit.band(i, 7)), 16777215)
end
print(acc)
