-- 64-bit integer arithmetic: a counting loop summing into a 64-bit total past 32 bits.
-- In LuaJIT's dialect (that of Lua 5.1): a double holds the total exactly, printed as an integer.
local function sum()
  local s = 0
  for i = 1, 20000000 do
    s = s + i
  end
  return s
end
print(string.format("%d", sum()))
