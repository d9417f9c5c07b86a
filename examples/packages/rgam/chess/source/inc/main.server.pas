// Polls of a running search before the bot gives up its turn for now.
const ChessMaxPolls = 100000000;

// The referee: a move is taken from the player whose turn it is and only when the rules allow
// it; the serving side then plays it, tells the position and ends the game at a mate or a
// stalemate.

procedure ChessMoveQuery(changer: TGameRoomChanger);
begin
  if not room.isStart or room.isOver then
    changer.Error := 'game_not_start'
  else if not changer.isActive then
    changer.Error := 'chess_not_your_turn'
  else if (changer.newVal <> '') and not ChessEngine.checkmove(changer.newVal) then
    changer.Error := 'chess_illegal_move'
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

// The computer's move: the engine searches on its own thread while the bot waits for its answer.
// A position without a legal move has no search to wait for (the game is over then).
function ChessBot(var ok: boolean): boolean;
var src, dst: TSquare;
    promotion, polls: integer;
begin
  ok := false;
  result := false;
  if room.isOver or (ChessEngine.Moves.Count = 0) then
    exit;
  polls := 0;
  while not ChessEngine.bestmove(src, dst, promotion) do begin
    polls := polls + 1;
    // A search takes milliseconds; one that never answers must not hang the room.
    if polls > ChessMaxPolls then
      exit;
  end;
  custom.move := ChessEngine.encodemove(src, dst, promotion);
  ok := true;
  result := true;
end;
