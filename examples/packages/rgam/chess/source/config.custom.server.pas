ChessMove.OnChangeQuery := @ChessMoveQuery;
