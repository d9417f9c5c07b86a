// What every window of the room knows: the pack's sets, the move parameter, and the moves of my
// hand: a card clicked, or a card drawn.
// The pack is kept here: every window's program has its own.
var CardsPack: TCardsExData;
    CardsDeck, CardsCenter: TCardsExDataItem;
    CardsMove, CardsDeckParam, CardsLast: TConfigParam;
    CardsViewBuilt: boolean;

const CardsDraw = -1;
      CardsDrawn = 999;
      CardsInHand = 5;
      // How long a refusal stays on the status bar before the game's status comes back, unspoken.
      CardsToldMs = 3000;

// The rules: a card may be laid when it has the suit or the value of the card on the table, and
// a card may be drawn only when none of the hand fits.
function CardsFits(card: TCard): boolean;
var top: TCard;
begin
  top := CardsCenter.Get(-1);
  result := (card <> nil) and ((top = nil) or (card.Value = top.Value) or (card.Suit = top.Suit));
end;

// The first card of the hand that may be laid; nil when none fits.
function CardsPlayable(hand: TCardsExDataItem): TCard;
var i: integer;
begin
  result := nil;
  for i := 0 to hand.Count - 1 do
    if CardsFits(hand.Get(i)) then begin
      result := hand.Get(i);
      exit;
    end;
end;

// Why a player may not make the move; empty when the rules allow it.
function CardsMoveError(player: TPlayer; move: integer): string;
var hand: TCardsExDataItem;
    card: TCard;
begin
  result := '';
  hand := player.cards;
  if move = 0 then
    exit;
  if move = CardsDraw then begin
    if CardsPlayable(hand) <> nil then
      result := 'cards_one_fits';
    exit;
  end;
  card := CardsPack.get(move - 1);
  if (card = nil) or (card.owner <> hand) then
    result := 'cards_not_in_hand'
  else if not CardsFits(card) then
    result := 'cards_does_not_fit';
end;

procedure CardsPropose(move: integer);
var player: TPlayer;
begin
  // The serving side would refuse anyone else's move without a word: the window tells at once.
  player := room.c__.activeplayer;
  if room.isStart and not room.isOver and ((player = nil) or not player.isme) then begin
    self.announcement('cards_not_your_turn', CardsToldMs);
    exit;
  end;
  if not self.synchprepare then
    exit;
  custom.move := move;
  self.synchdone(true);
end;

procedure CardsCardClick(card: TCard);
begin
  if card <> nil then
    CardsPropose(card.globalIndex + 1);
end;

function CardsKey(code: integer; text: string): boolean;
begin
  result := LowerCase(text) = 'd';
  if result then
    CardsPropose(CardsDraw);
end;

// A click on a card of a hand proposes it: the serving side accepts only my own cards.
procedure CardsWatchHands();
var i: integer;
begin
  for i := 0 to room.countplayers - 1 do
    room.PlayerByRealIndex(i).cards.onClick := @CardsCardClick;
end;

// The end of the game: the winner, who laid the last card, then the cards every other player
// still holds ("Alice wins: no card left. Bob, cards in hand: 3."); a loser hears his own as
// "You, cards in hand: 3.", not under the name his window gives him ("you").
function CardsWinnerText(): string;
var i: integer;
    player: TPlayer;
    others: string;
begin
  result := '';
  others := '';
  for i := 0 to room.maxCountPlayers - 1 do begin
    player := room.PlayerByRealIndex(i);
    if player <> nil then begin
      if not player.iswinner and player.isme then
        others := others + ' ' + Format(Lang.Get('cards_you_have_left'), [player.cards.Count])
      else if not player.iswinner then
        others := others + ' ' + Format(Lang.Get('cards_left_of'), [player.Name, player.cards.Count])
      else if player.isme then
        result := Lang.Get('cards_you_win')
      else
        result := Format(Lang.Get('cards_wins'), [player.Name]);
    end;
  end;
  if result <> '' then
    result := result + '.' + others;
end;

// Whose turn it is, as its player hears it ("Your turn") and as the others do ("Alice's turn");
// empty before the game has a player to move and once it is over.
function CardsTurnText(): string;
var player: TPlayer;
begin
  result := '';
  player := room.c__.activeplayer;
  if (player = nil) or room.isOver then
    exit;
  if player.isme then
    result := Lang.Get('i_turn')
  else
    result := Format(Lang.Get('user_turn'), [player.Name]);
end;

// The last move as every player is told it: a card laid, named; a card drawn, named to its
// drawer only; before the first move, the card on the table. Empty when there is nothing to tell.
function CardsMoveText(): string;
var last, code: integer;
    mover: TPlayer;
    card: TCard;
begin
  result := '';
  last := custom.lastmove;
  mover := room.PlayerByRealIndex(last div 1000 - 1);
  code := last mod 1000;
  if (last = 0) or (mover = nil) then begin
    card := CardsCenter.Get(-1);
    if card <> nil then
      result := Format(Lang.Get('cards_on_the_table'), [card.caption]);
  end else if code = CardsDrawn then begin
    card := mover.cards.Get(-1);
    if mover.isme and (card <> nil) then
      result := Format(Lang.Get('cards_you_draw'), [card.caption])
    else
      result := Format(Lang.Get('cards_draws'), [mover.Name]);
  end else begin
    card := CardsPack.get(code - 1);
    if card = nil then
      exit;
    if mover.isme then
      result := Format(Lang.Get('cards_you_lay'), [card.caption])
    else
      result := Format(Lang.Get('cards_lays'), [mover.Name, card.caption]);
    if room.isOver then
      result := result + '. ' + CardsWinnerText();
  end;
end;

// What every player is told of the game: the cards left in the deck, the last move, then whose
// turn it is now. The deck's count comes first: a move that leaves it as it was is told without
// it. Without the turn a player heard only the other's move and was never told that it was his
// turn again.
function CardsStatusText(status: integer): string;
var part: string;
begin
  result := Format(Lang.Get('cards_in_deck'), [status]);
  part := CardsMoveText();
  if part <> '' then
    result := result + '. ' + part;
  part := CardsTurnText();
  if part <> '' then
    result := result + '. ' + part;
end;

// The game's view: the standard table. A card of my hand is laid with Enter; D draws a card.
procedure CardsView();
begin
  CardsViewBuilt := true;
  CardsWatchHands();
  self.buildStandardGameInterface(sgiCardsDefault);
  self.onShortCut := @CardsKey;
end;

// The last move is the serving side's to write: no participant changes it.
procedure CardsLastMoveQuery(changer: TGameRoomChanger);
begin
  changer.allow := false;
  changer.Error := 'cards_dealt_by_the_table';
end;

// A participant's window lets the player whose turn it is send a move; the serving side decides.
procedure CardsProposalQuery(changer: TGameRoomChanger);
begin
  if changer.isActive then
    changer.allow := true
  else
    changer.Error := 'cards_not_your_turn';
end;
