-- 64-bit integer arithmetic in the main chunk.
-- In LuaJIT's dialect (that of Lua 5.1): a double holds the total exactly, printed as an integer.
local s = 0
for i = 1, 20000000 do
  s = s + i
end
print(string.format("%d", s))
