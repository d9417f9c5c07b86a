// The referee: what a participant may add, and what a move does to the count and the turn.

procedure RaceAddQuery(changer: TGameRoomChanger);
begin
  if not room.isStart or room.isOver then
    changer.Error := 'game_not_start'
  else if not changer.isActive then
    changer.Error := 'race_not_your_turn'
  else if (changer.newVal < 0) or (changer.newVal > 2) then
    changer.Error := 'race_bad_add'
  else
    changer.allow := true;
end;

procedure RaceApply();
var count: integer;
    mover: TPlayer;
begin
  if room.c__.add = 0 then
    exit;
  mover := room.c__.activeplayer;
  count := room.c__.count + room.c__.add;
  custom.count := count;
  room.Status := count;
  custom.add := 0;
  mover.moves := mover.moves + 1;
  if count < RaceGoal then
    custom.activeplayer := room.nextPlayer(mover)
  else begin
    control.winningplayers := mover;
    mover.winner;
    room.Over;
  end;
end;
