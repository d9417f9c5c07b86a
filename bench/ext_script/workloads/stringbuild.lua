-- String building: one text grown by appending numbers and separators.
local s = ""
for i = 0, 9999 do
  s = s .. tostring(i) .. ","
end
print(#s)
