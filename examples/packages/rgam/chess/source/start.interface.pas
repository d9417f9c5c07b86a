if not ChessViewBuilt then
  ChessView();
