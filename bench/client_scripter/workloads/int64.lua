-- 64-bit integer arithmetic: a counting loop summing into a 64-bit total past 32 bits.
local function sum()
  local s = 0
  for i = 1, 20000000 do
    s = s + i
  end
  return s
end
print(sum())
