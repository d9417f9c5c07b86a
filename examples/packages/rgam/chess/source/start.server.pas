custom.move := '';
room.Status := ChessWhiteMoves;
custom.activeplayer := room.PlayerByRealIndex(0);
