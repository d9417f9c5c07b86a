-- Calls with several arguments from the main chunk.
local function mix(a, b, c, d)
  return a + b * 2 - c + d
end
local acc = 0
for i = 0, 8999999 do
  acc = mix(acc, i, 3, i & 7) & 16777215
end
print(acc)
