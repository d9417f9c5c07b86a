// What every user of the room shows the others: whether the hand is up. A user's public
// parameter is changed by that user alone.
self.addglobalparam('hand', cpBool, false);
