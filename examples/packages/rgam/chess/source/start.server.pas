custom.move := '';
custom.lastmove := '';
// A new game has no moves played yet, and starts from the start position: the engine made anew
// sets its board up (the room's next game would otherwise go on from the last one's).
custom.history := [];
ChessEngine := ChessBoard.chessGameEngine(chess_kind_traditional, ChessHistory);
ChessBoard.UpdateData();
room.Status := ChessWhiteMoves;
custom.activeplayer := room.PlayerByRealIndex(0);
