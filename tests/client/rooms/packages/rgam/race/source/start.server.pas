custom.count := 0;
custom.add := 0;
room.Status := 0;
custom.activeplayer := room.PlayerByRealIndex(0);
