-- Recursion called from the main chunk.
local function fib(n)
  if n < 2 then return n end
  return fib(n - 1) + fib(n - 2)
end
local total = 0
for n = 0, 30 do
  total = total + fib(n)
end
print(total)
