if result then
  CardsApply();
