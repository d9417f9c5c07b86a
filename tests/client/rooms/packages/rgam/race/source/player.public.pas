// How many moves each seat has made: what the information keys tell about a player.
self.addglobalparam('moves', cpInt, 0).Visible := true;
