-- Sorting texts: a recursive quicksort of pseudo-random words, then a check of the order.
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

local function sortTexts()
  local letters = "etaoinshrdlucmfwypvbgkjqxz"
  local n = 100000
  local a = {}
  local seed = 4321
  for i = 0, n - 1 do
    local w = ""
    for k = 1, 3 + seed % 6 do
      seed = (seed * 1103 + 12345) % 1048576
      local c = seed % 26 + 1
      w = w .. string.sub(letters, c, c)
    end
    a[i] = w
  end
  qsort(a, 0, n - 1)
  local bad = 0
  for i = 1, n - 1 do
    if a[i - 1] > a[i] then bad = bad + 1 end
  end
  return bad .. " " .. a[0] .. " " .. a[math.floor(n / 2)] .. " " .. a[n - 1]
end
print(sortTexts())
