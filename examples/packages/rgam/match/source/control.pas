// The turn passes only when the serving side has played a move.
self.botWorkMode := bwmWhenActivated;
room.AllowedCountPlayers := [2, 3, 4];
