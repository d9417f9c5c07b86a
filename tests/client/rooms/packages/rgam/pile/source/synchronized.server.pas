PileApply();
