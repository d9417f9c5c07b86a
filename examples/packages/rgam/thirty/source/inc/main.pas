// What every window of the room knows: the dice, the roll parameter and the key that asks for a
// roll.
var DiceData: TDiceExData;
    DiceCup: TDiceExDataItem;
    DiceRoll: TConfigParam;
    DicePoints: TConfigParam;
    DiceViewBuilt: boolean;

const DiceGoal = 30;

function DiceKey(code: integer; text: string): boolean;
begin
  result := LowerCase(text) = 'r';
  if not result then
    exit;
  if not self.synchprepare then
    exit;
  custom.roll := 1;
  self.synchdone(true);
end;

// The game's view: the dice; R rolls them when it is my turn.
procedure DiceView();
begin
  DiceViewBuilt := true;
  self.addDiceExPanel(DiceCup, 'dice');
  self.onShortCut := @DiceKey;
end;

// The points are the serving side's, which counts them with no query asked.
procedure DiceCountedByTheTable(changer: TGameRoomChanger);
begin
  changer.Error := 'dice_points_by_the_table';
end;

// A participant's window lets the player whose turn it is send a move; the serving side decides.
procedure DiceProposalQuery(changer: TGameRoomChanger);
begin
  if changer.isActive then
    changer.allow := true
  else
    changer.Error := 'dice_not_your_turn';
end;
