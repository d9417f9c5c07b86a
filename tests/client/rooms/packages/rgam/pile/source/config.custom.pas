// The pile's game data: one item, which a specialised kind of game data would draw and walk.
self.addglobalparam('heap', cpExData, addCustomExData('pile'), false);
// The stones left, set only by the serving side.
self.addglobalparam('left', cpInt, 0);
// A move: how many stones the player whose turn it is takes.
PileTake := self.addglobalparam('take', cpInt, 0);
