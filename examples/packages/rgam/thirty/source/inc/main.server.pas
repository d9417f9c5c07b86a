// The referee: only the player whose turn it is may ask for a roll; the serving side rolls the
// dice, adds their points to the player's and ends the game at thirty.

procedure DiceRollQuery(changer: TGameRoomChanger);
begin
  if not room.isStart or room.isOver then
    changer.Error := 'game_not_start'
  else if not changer.isActive then
    changer.Error := 'dice_not_your_turn'
  else if (changer.newVal < 0) or (changer.newVal > 1) then
    changer.Error := 'dice_bad_roll'
  else
    changer.allow := true;
end;

procedure DiceApply();
var mover: TPlayer;
    rolled: integer;
begin
  if room.c__.roll = 0 then
    exit;
  custom.roll := 0;
  mover := room.c__.activeplayer;
  // A roll of the serving side writes faces at once.
  DiceCup.Roll(false);
  rolled := DiceCup.get(0).value + DiceCup.get(1).value;
  custom.lastroll := (mover.realIndex + 1) * 100 + DiceCup.get(0).value * 10 + DiceCup.get(1).value;
  room.Status := rolled;
  mover.points := mover.points + rolled;
  if mover.points >= DiceGoal then begin
    control.winningplayers := mover;
    mover.winner;
    room.Over;
    exit;
  end;
  custom.activeplayer := room.nextPlayer(mover);
end;

// A participant changes no die itself: it proposes its move through the room's parameter.
procedure DiceRefuseChange(mover: TObject);
begin
  mover.Allow := false;
  mover.Error := 'dice_rolled_by_the_table';
end;

// A new game counts every player's points from nothing: the last game's would otherwise carry
// over, and its winner would win the next one with a single roll.
procedure DiceNewGame();
var i: integer;
begin
  for i := 0 to room.countplayers - 1 do
    room.PlayerByRealIndex(i).points := 0;
  custom.roll := 0;
  custom.lastroll := 0;
  room.Status := 0;
  custom.activeplayer := room.PlayerByRealIndex(0);
end;
