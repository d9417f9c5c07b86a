// A step of anyone in the room has come in: the tally is told when it changed.
TallyTell();
