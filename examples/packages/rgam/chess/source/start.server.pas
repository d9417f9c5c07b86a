custom.move := '';
custom.lastmove := '';
// A new game has no moves played yet.
custom.history := [];
room.Status := ChessWhiteMoves;
custom.activeplayer := room.PlayerByRealIndex(0);
