custom.roll := 0;
custom.lastroll := 0;
room.Status := 0;
custom.activeplayer := room.PlayerByRealIndex(0);
