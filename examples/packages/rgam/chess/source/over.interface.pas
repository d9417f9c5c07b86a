ChessViewBuilt := false;
