-- Text growth: one byte at a time to a million bytes (Lua's texts do not change, so the bytes
-- gather in a table and are joined once), then the length and the length without the padding.
local n = 1000000
local parts = {"x"}
for i = 2, n do
  parts[i] = " "
end
local s = table.concat(parts)
print(#s .. " " .. #(s:match("^%s*(.-)%s*$")))
