// White and black: the turn passes only when the serving side has played a move.
self.botWorkMode := bwmWhenActivated;
room.AllowedCountPlayers := [2];
