CardsViewBuilt := false;
