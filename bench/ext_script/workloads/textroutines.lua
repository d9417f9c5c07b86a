-- Text routines of other shapes than strings.lua: parts by position, search, cutting and joining,
-- numbers read back from text, characters by position, comparison of whole texts.
local base = "alpha,beta,gamma,delta,epsilon,zeta,eta,theta"
local total = 0
for i = 0, 149999 do
  local s = tostring(i) .. ":" .. base
  local colon = string.find(s, ":", 1, true)
  local n = tonumber(s:sub(1, colon - 1))
  local rest = s:sub(colon + 1, #s)
  rest = rest:sub(7)
  rest = "<" .. rest
  local at = string.find(rest, "eta", 1, true)
  if rest == "<beta,gamma,delta,epsilon,zeta,eta,theta" then
    total = total + 1
  end
  total = total + n % 7 + at + #rest + string.byte(rest, 2)
  if string.upper(rest:sub(2, 5)) == "BETA" then
    total = total + 2
  end
end
print(total)
