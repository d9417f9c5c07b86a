-- String routines in the main chunk.
local function trim(s) return (s:gsub("^%s+", ""):gsub("%s+$", "")) end
local total = 0
for i = 0, 199999 do
  local s = "Item number " .. tostring(i) .. " of the list"
  local u = string.upper(s)
  local p = string.find(u, "O", 1, true)
  local part = string.sub(u, p, p + 5)
  local low = string.lower(part)
  total = total + p + #low + #trim("  " .. part .. "  ")
  if string.lower(low) == string.lower(part) then total = total + 1 end
end
print(total)
