// The turn passes only when the program says so.
self.botWorkMode := bwmWhenActivated;
room.AllowedCountPlayers := [2, 3, 4];
