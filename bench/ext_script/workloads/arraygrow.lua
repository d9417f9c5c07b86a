-- Array growth: one element at a time to a million elements, each new one written, then the last
-- read back.
local n = 1000000
local a = {}
for i = 0, n - 1 do
  a[i + 1] = i * 3 + 1
end
print(#a .. " " .. a[n])
