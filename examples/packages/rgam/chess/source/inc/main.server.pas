// The referee: a move is taken from the player whose turn it is and only when the rules allow
// it; the serving side then plays it, tells the position and ends the game at a mate or a
// stalemate.

procedure ChessMoveQuery(changer: TGameRoomChanger);
begin
  if not room.isStart or room.isOver then
    changer.Error := 'game_not_start'
  else if not changer.isActive then
    changer.Error := 'chess_not_your_turn'
  // White sits at the first seat: a player moves its own colour only, whatever the turn says.
  else if changer.playeris(room.PlayerByRealIndex(0)) <> ChessEngine.iswhite then
    changer.Error := 'chess_not_your_turn'
  else if (changer.newVal <> '') and not ChessEngine.checkmove(changer.newVal) then
    changer.Error := 'chess_illegal_move'
  // The rules list a pawn's step to the last rank with no piece named too; it leaves a pawn there.
  else if (changer.newVal <> '') and ChessEngine.checkmove(changer.newVal + 'q') then
    changer.Error := 'chess_promotion_needed'
  else
    changer.allow := true;
end;

procedure ChessApply();
var mover: TPlayer;
begin
  if room.c__.move = '' then
    exit;
  mover := room.c__.activeplayer;
  ChessEngine.domove(room.c__.move);
  custom.lastmove := room.c__.move;
  custom.move := '';
  // The engine reads the new position from the squares it has just written.
  ChessBoard.UpdateData();
  if ChessEngine.ismat then begin
    room.Status := ChessCheckmate;
    control.winningplayers := mover;
    mover.winner;
    room.Over;
    exit;
  end;
  if ChessEngine.isstealmate then begin
    room.Status := ChessStalemate;
    room.Over;
    exit;
  end;
  if ChessEngine.iswhite then begin
    if ChessEngine.ischeck then
      room.Status := ChessWhiteInCheck
    else
      room.Status := ChessWhiteMoves;
  end else begin
    if ChessEngine.ischeck then
      room.Status := ChessBlackInCheck
    else
      room.Status := ChessBlackMoves;
  end;
  custom.activeplayer := room.nextPlayer(mover);
end;
