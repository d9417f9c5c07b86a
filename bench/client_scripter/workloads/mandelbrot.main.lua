-- Arithmetic on doubles in the main chunk: the Mandelbrot loop.
local size = 400
local inside = 0
local total = 0
for y = 0, size - 1 do
  for x = 0, size - 1 do
    local cr = x * 3.0 / size - 2.0
    local ci = y * 2.0 / size - 1.0
    local zr, zi, zr2, zi2 = 0.0, 0.0, 0.0, 0.0
    local iter = 0
    while iter < 100 and zr2 + zi2 <= 4.0 do
      zi = 2.0 * zr * zi + ci
      zr = zr2 - zi2 + cr
      zr2 = zr * zr
      zi2 = zi * zi
      iter = iter + 1
    end
    if iter == 100 then inside = inside + 1 end
    total = total + iter
  end
end
print(inside .. " " .. total)
