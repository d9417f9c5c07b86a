-- Doubles: the Mandelbrot iteration z = z * z + c over a grid of points, with the iterations
-- counted and the share of points inside the set.
local size = 320
local limit = 80
local total = 0
local inside = 0
for py = 0, size - 1 do
  local ci = py * 2.0 / size - 1.0
  for px = 0, size - 1 do
    local cr = px * 3.0 / size - 2.0
    local zr = 0.0
    local zi = 0.0
    local k = 0
    while k < limit and zr * zr + zi * zi <= 4.0 do
      local t = zr * zr - zi * zi + cr
      zi = 2.0 * zr * zi + ci
      zr = t
      k = k + 1
    end
    total = total + k
    if k == limit then
      inside = inside + 1
    end
  end
end
local area = inside * 6.0 / (size * size)
print(total .. " " .. inside .. " " .. string.format("%.6f", area))
