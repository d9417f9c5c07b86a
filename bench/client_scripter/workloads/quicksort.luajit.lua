-- Sorting in the script: a recursive quicksort of pseudo-random integers, then a check.
-- LuaJIT's dialect (Lua 5.1): math.floor of a quotient for integer division.
local function qsort(a, lo, hi)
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
      qsort(a, lo, j)
      lo = i
    else
      qsort(a, i, hi)
      hi = j
    end
  end
end

local function sortCheck()
  local n = 300000
  local a = {}
  local seed = 12345
  for i = 0, n - 1 do
    seed = (seed * 1103 + 12345) % 1048576
    a[i] = seed % 1000000
  end
  qsort(a, 0, n - 1)
  local bad = 0
  local check = 0
  for i = 1, n - 1 do
    if a[i - 1] > a[i] then bad = bad + 1 end
    check = (check * 31 + a[i]) % 1000007
  end
  return bad .. " " .. check
end
print(sortCheck())
