// A step of anyone in the room has come in: whoever raised or lowered a hand is told.
HandsTell();
