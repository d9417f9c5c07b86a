// The move's parameter, kept for the serving side's configuration to give it its query.
var RaceAdd: TConfigParam;

const RaceGoal = 10;

// The keys of a move: 1 or 2 adds that much to the count when it is my turn.
function RaceKey(code: integer; text: string): boolean;
begin
  result := (text = '1') or (text = '2');
  if not result then
    exit;
  if not self.synchprepare then
    exit;
  custom.add := StrToInt(text);
  self.synchdone(true);
end;
