-- A sieve of Eratosthenes over two million numbers, run three times (multiples are struck from
-- primes up to the square root, whose square fits in 32 bits).
local function sieve()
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
  return count
end
print(sieve())
