// The turn passes only when the serving side has rolled.
self.botWorkMode := bwmWhenActivated;
room.AllowedCountPlayers := [2, 3, 4];
