DiceViewBuilt := false;
