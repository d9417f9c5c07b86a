// A number only the seat's own player sees.
self.addglobalparam('secret', cpInt, 0);
