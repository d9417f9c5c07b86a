if result then
  DiceApply();
