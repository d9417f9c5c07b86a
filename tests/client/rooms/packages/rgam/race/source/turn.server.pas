if result then
  RaceApply();
