if not DiceViewBuilt then
  DiceView();
