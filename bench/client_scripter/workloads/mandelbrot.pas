// Arithmetic on doubles: the Mandelbrot set on a grid, counting the points inside and the
// iterations taken.
function Mandelbrot(): string;
var x, y, iter, inside, total, size: integer;
    cr, ci, zr, zi, zr2, zi2: double;
begin
  size := 400;
  inside := 0;
  total := 0;
  for y := 0 to size - 1 do
    for x := 0 to size - 1 do
    begin
      cr := x * 3.0 / size - 2.0;
      ci := y * 2.0 / size - 1.0;
      zr := 0.0;
      zi := 0.0;
      zr2 := 0.0;
      zi2 := 0.0;
      iter := 0;
      while (iter < 100) and (zr2 + zi2 <= 4.0) do
      begin
        zi := 2.0 * zr * zi + ci;
        zr := zr2 - zi2 + cr;
        zr2 := zr * zr;
        zi2 := zi * zi;
        iter := iter + 1;
      end;
      if iter = 100 then
        inside := inside + 1;
      total := total + iter;
    end;
  result := IntToStr(inside) + ' ' + IntToStr(total);
end;

console.log(Mandelbrot());
