-- A sieve of Eratosthenes over two million numbers, run three times.
local n = 2000000
local count = 0
for round = 0, 2 do
  local flags = {}
  for i = 2, n do
    flags[i] = true
  end
  count = 0
  for i = 2, n do
    if flags[i] then
      count = count + 1
      for k = i * i, n, i do
        flags[k] = false
      end
    end
  end
end
print(count)
