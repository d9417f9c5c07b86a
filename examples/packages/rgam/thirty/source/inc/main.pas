// What every window of the room knows: the dice, the roll parameter and the key that asks for a
// roll.
var DiceCup: TDiceExDataItem;
    DiceRoll: TConfigParam;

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
