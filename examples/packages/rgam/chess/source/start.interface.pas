// The game's view: the board, white at the bottom, read square by square with the arrows; a
// square is chosen with Enter.
ChessFrom := nil;
ChessPanel := self.addBoardExPanel(ChessBoard, 'board', btChess);
ChessBoard.onClick := @ChessSquareClick;
