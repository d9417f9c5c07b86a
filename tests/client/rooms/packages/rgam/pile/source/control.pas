// The turn passes only when the program says so: a step does not make its sender the next one.
self.botWorkMode := bwmWhenActivated;
