local function bench()
  local x = 0
  for i = 1, 3000000 do
    x = x + i
    if x > 1000000 then x = x - 1000000 end
  end
  return x
end
