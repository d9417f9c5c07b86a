-- The sieve in the main chunk.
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
      if i <= 1414 then
        local k = i * i
        while k <= n do
          flags[k] = false
          k = k + i
        end
      end
    end
  end
end
print(count)
