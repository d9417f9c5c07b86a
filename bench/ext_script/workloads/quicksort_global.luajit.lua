-- Sorting in the script with the array in a global variable: the recursive quicksort of
-- quicksort.lua, its function reading and writing the global instead of a parameter.
-- LuaJIT's dialect (Lua 5.1): a floored quotient for integer division; a product past 2^53 split.
local function qsort(lo, hi)
  while lo < hi do
    local p = a[math.floor((lo + hi) / 2)]
    local i = lo
    local j = hi
    while i <= j do
      while a[i] < p do i = i + 1 end
      while a[j] > p do j = j - 1 end
      if i <= j then
        local t = a[i]
        a[i] = a[j]
        a[j] = t
        i = i + 1
        j = j - 1
      end
    end
    if j - lo < hi - i then
      qsort(lo, j)
      lo = i
    else
      qsort(i, hi)
      hi = j
    end
  end
end

local n = 300000
a = {}
local seed = 12345
for i = 0, n - 1 do
  -- The product is split at 16 bits: a double holds each part exactly, and not the whole.
  seed = (math.floor(seed / 65536) * 1103515245 % 32768 * 65536 + seed % 65536 * 1103515245
    + 12345) % 2147483648
  a[i] = seed % 1000000
end
qsort(0, n - 1)
local bad = 0
local check = 0
for i = 1, n - 1 do
  if a[i - 1] > a[i] then bad = bad + 1 end
  check = (check * 31 + a[i]) % 1000000007
end
print(bad .. " " .. check)
