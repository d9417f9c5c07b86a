-- String building in the main chunk.
local parts = {}
for i = 0, 99999 do
  parts[#parts + 1] = tostring(i) .. ","
end
print(#table.concat(parts))
