result := ChessBot(ok);
