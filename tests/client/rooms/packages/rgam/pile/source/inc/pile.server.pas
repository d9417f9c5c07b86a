// The referee: what a participant may take, and what a move does to the pile and the turn.

procedure PileTakeQuery(changer: TGameRoomChanger);
begin
  // isStart tells that the game was started; it stays so once the game is over.
  if not room.isStart or room.isOver then
    changer.Error := 'game_not_start'
  else if not changer.isActive then
    changer.Error := 'pile_not_your_turn'
  else if (changer.newVal < 1) or (changer.newVal > 3) or (changer.newVal > room.c__.left) then
    changer.Error := 'pile_bad_take'
  else
    changer.allow := true;
end;

procedure PileStart();
begin
  custom.left := PileStones;
  room.Status := PileStones;
  custom.take := 0;
  custom.activeplayer := room.PlayerByRealIndex(0);
end;

procedure PileApply();
var left: integer;
    mover: TPlayer;
begin
  if room.c__.take = 0 then
    exit;
  mover := room.c__.activeplayer;
  left := room.c__.left - room.c__.take;
  custom.left := left;
  room.Status := left;
  custom.take := 0;
  if left > 0 then
    custom.activeplayer := room.nextPlayer(mover)
  else begin
    // Whoever took the last stone wins, and the game is over.
    control.winningplayers := mover;
    mover.winner;
    room.Over;
  end;
end;

// A bot leaves its opponent a multiple of four stones when it can.
function PileBot(var bot: TPlayer; var ok: boolean): boolean;
var left: integer;
begin
  // Bots are asked after the end too: a finished game has no move.
  ok := false;
  result := false;
  if room.isOver then
    exit;
  left := room.c__.left;
  if left mod 4 = 0 then
    custom.take := 1
  else
    custom.take := left mod 4;
  ok := true;
end;
