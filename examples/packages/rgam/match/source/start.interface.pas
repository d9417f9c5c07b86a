if not CardsViewBuilt then
  CardsView();
