// The room's own parameter: a score every window sees.
self.addglobalparam('score', cpInt, 0);
