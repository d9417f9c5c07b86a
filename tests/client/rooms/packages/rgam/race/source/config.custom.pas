// The count so far, and a move: what the player whose turn it is adds to it.
self.addglobalparam('count', cpInt, 0);
RaceAdd := self.addglobalparam('add', cpInt, 0);
