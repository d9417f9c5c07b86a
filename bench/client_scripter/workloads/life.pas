// Conway's game of life on a 64 x 64 torus for 400 generations: the two boards are halves of one
// flat array, and each cell is read and written at an index worked out from its board, row and
// column ("board[into + row + c] := 1").
function Life(): integer;
var board: array of integer;
    size, cells, generation, from, into, r, c, row, up, down, left, right, n, seed, count: integer;
begin
  size := 64;
  cells := size * size;
  SetLength(board, 2 * cells);
  seed := 1;
  for c := 0 to cells - 1 do
  begin
    seed := (seed * 75 + 74) mod 65537;
    if seed mod 3 = 0 then
      board[c] := 1;
  end;
  for generation := 0 to 399 do
  begin
    from := (generation mod 2) * cells;
    into := cells - from;
    for r := 0 to size - 1 do
    begin
      row := r * size;
      up := from + ((r + size - 1) mod size) * size;
      down := from + ((r + 1) mod size) * size;
      for c := 0 to size - 1 do
      begin
        left := (c + size - 1) mod size;
        right := (c + 1) mod size;
        n := board[up + left] + board[up + c] + board[up + right] + board[from + row + left] +
             board[from + row + right] + board[down + left] + board[down + c] + board[down + right];
        if (n = 3) or ((n = 2) and (board[from + row + c] = 1)) then
          board[into + row + c] := 1
        else
          board[into + row + c] := 0;
      end;
    end;
  end;
  count := 0;
  for c := 0 to cells - 1 do
    count := count + board[c];
  result := count;
end;

console.log(Life());
