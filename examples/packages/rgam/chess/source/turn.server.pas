if result then
  ChessApply();
