-- Array fill and sum: one pass writes every element, ten passes read them back.
-- LuaJIT's dialect (Lua 5.1): bit.band for masks.
local function fillAndSum()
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
  return sum
end
print(fillAndSum())
