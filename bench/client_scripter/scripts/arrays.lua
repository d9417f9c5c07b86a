local function bench()
  local a = {}
  for i = 1, 1000000 do
    a[i] = (i - 1) * 2
  end
  return a[1000000]
end
