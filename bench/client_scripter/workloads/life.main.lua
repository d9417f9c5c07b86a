-- The game of life in the main chunk.
local size = 64
local cells = size * size
local board = {}
for c = 0, 2 * cells - 1 do
  board[c] = 0
end
local seed = 1
for c = 0, cells - 1 do
  seed = (seed * 75 + 74) % 65537
  if seed % 3 == 0 then
    board[c] = 1
  end
end
for generation = 0, 399 do
  local from = (generation % 2) * cells
  local into = cells - from
  for r = 0, size - 1 do
    local row = r * size
    local up = from + ((r + size - 1) % size) * size
    local down = from + ((r + 1) % size) * size
    for c = 0, size - 1 do
      local left = (c + size - 1) % size
      local right = (c + 1) % size
      local n = board[up + left] + board[up + c] + board[up + right] + board[from + row + left] +
                board[from + row + right] + board[down + left] + board[down + c] +
                board[down + right]
      if n == 3 or (n == 2 and board[from + row + c] == 1) then
        board[into + row + c] = 1
      else
        board[into + row + c] = 0
      end
    end
  end
end
local count = 0
for c = 0, cells - 1 do
  count = count + board[c]
end
print(count)
