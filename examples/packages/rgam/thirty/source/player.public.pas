// Each player's points, which the information keys tell.
self.addglobalparam('points', cpInt, 0).Visible := true;
