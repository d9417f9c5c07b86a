-- Array fill and sum in the main chunk.
-- LuaJIT's dialect (Lua 5.1): bit.band for masks.
local n = 1000000
local a = {}
for i = 0, n - 1 do
  a[i + 1] = i * 3 + 1
end
local sum = 0
for round = 0, 9 do
  for i = 0, n - 1 do
    sum = bit.band(sum + a[i + 1], 1073741823)
  end
end
print(sum)
