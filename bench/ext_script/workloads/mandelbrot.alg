// Doubles: the Mandelbrot iteration z = z * z + c over a grid of points, with the iterations
// counted and the share of points inside the set.
{
  int size = 320;
  int limit = 80;
  int total = 0;
  int inside = 0;
  for (int py = 0; py < size; py++) {
    double ci = py * 2.0 / size - 1.0;
    for (int px = 0; px < size; px++) {
      double cr = px * 3.0 / size - 2.0;
      double zr = 0.0;
      double zi = 0.0;
      int k = 0;
      while (k < limit && zr * zr + zi * zi <= 4.0) {
        double t = zr * zr - zi * zi + cr;
        zi = 2.0 * zr * zi + ci;
        zr = t;
        k++;
      }
      total = total + k;
      if (k == limit)
        inside++;
    }
  }
  double area = inside * 6.0 / (size * size);
  say.text(IntToStr(total) + " " + IntToStr(inside) + " " + FloatToStr(area, 6));
}
