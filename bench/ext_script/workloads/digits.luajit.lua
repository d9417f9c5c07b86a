-- Remainders and integer division on a global: the digit sums of the first million and a half
-- numbers, then a modular power.
-- LuaJIT's dialect (Lua 5.1): math.floor of a quotient for integer division.
total = 0
for i = 1, 1500000 do
  local n = i
  while n > 0 do
    total = total + n % 10
    n = math.floor(n / 10)
  end
end
local p = 1
local m = 1000000007
for k = 0, 1999999 do
  p = p * 31 % m
end
print(total .. " " .. p)
