// What every window of the room knows: the dice, the roll parameter and the key that asks for a
// roll.
var DiceData: TDiceExData;
    DiceCup: TDiceExDataItem;
    DiceRoll: TConfigParam;
    DiceLast: TConfigParam;
    DicePoints: TConfigParam;
    DiceViewBuilt: boolean;

const DiceGoal = 30;
      // How long a refusal stays on the status bar before the game's status comes back, unspoken.
      DiceToldMs = 3000;

// Whose turn it is, as its player hears it ("Your turn") and as the others do ("Alice's turn");
// empty before the game has a player to move.
function DiceTurnText(): string;
var player: TPlayer;
begin
  result := '';
  player := room.c__.activeplayer;
  if player = nil then
    exit;
  if player.isme then
    result := Lang.Get('i_turn')
  else
    result := Format(Lang.Get('user_turn'), [player.Name]);
end;

function DiceKey(code: integer; text: string): boolean;
var player: TPlayer;
begin
  result := LowerCase(text) = 'r';
  if not result then
    exit;
  // The serving side would refuse anyone else's roll without a word: the window tells at once.
  player := room.c__.activeplayer;
  if room.isStart and not room.isOver and ((player = nil) or not player.isme) then begin
    self.announcement('dice_not_your_turn', DiceToldMs);
    exit;
  end;
  if not self.synchprepare then
    exit;
  custom.roll := 1;
  self.synchdone(true);
end;

// The points a player has now ("Alice: 12 points.", to the player himself "You: 12 points.").
function DicePointsText(player: TPlayer): string;
begin
  if player.isme then
    result := Format(Lang.Get('dice_your_points'), [player.points])
  else
    result := Format(Lang.Get('dice_points_of'), [player.Name, player.points]);
end;

// The end of the game: the winner with the points, then every other player's points ("Alice wins
// with 33 points. Bob: 21 points."); a loser hears his own as "You: 21 points.", not under the
// name his window gives him ("you").
function DiceWinnerText(): string;
var i: integer;
    player: TPlayer;
    others: string;
begin
  result := '';
  others := '';
  for i := 0 to room.maxCountPlayers - 1 do begin
    player := room.PlayerByRealIndex(i);
    if player <> nil then begin
      if not player.iswinner then
        others := others + ' ' + DicePointsText(player)
      else if player.isme then
        result := Format(Lang.Get('dice_you_win'), [player.points])
      else
        result := Format(Lang.Get('dice_wins'), [player.Name, player.points]);
    end;
  end;
  if result <> '' then
    result := result + '.' + others;
end;

// What every player is told of the game: who rolled which faces and their sum ("Alice rolled
// three and four: 7", to the roller "You rolled three and four: 7"), the roller's points now
// ("Alice: 12 points."), then whose turn it is now ("Your turn" to the player who rolls next,
// "Bob's turn" to the others); before the first roll, whose turn it is. Without the turn a player
// heard only the other's roll and was never told that it was his turn again; without the points
// nobody heard how far from thirty anyone was.
function DiceStatusText(status: integer): string;
var last, first, second: integer;
    roller: TPlayer;
begin
  result := '';
  last := custom.lastroll;
  roller := room.PlayerByRealIndex(last div 100 - 1);
  if (last = 0) or (roller = nil) then begin
    result := DiceTurnText();
    exit;
  end;
  first := (last div 10) mod 10;
  second := last mod 10;
  if roller.isme then
    result := Format(Lang.Get('dice_you_rolled'), [Lang.Get('dice_face_' + IntToStr(first)),
      Lang.Get('dice_face_' + IntToStr(second)), first + second])
  else
    result := Format(Lang.Get('dice_rolled_by'), [roller.Name, Lang.Get('dice_face_' + IntToStr(first)),
      Lang.Get('dice_face_' + IntToStr(second)), first + second]);
  if room.isOver then begin
    result := result + '. ' + DiceWinnerText();
    exit;
  end;
  result := result + '. ' + DicePointsText(roller);
  if DiceTurnText() <> '' then
    result := result + ' ' + DiceTurnText();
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
