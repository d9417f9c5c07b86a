// The dealer and referee: five cards to each player and one face up on the table; the serving
// side checks every move by the rules and plays it. Whoever lays the last card of the hand wins.

procedure CardsDeal();
var i, k: integer;
begin
  CardsDeck.putAllCards(false);
  CardsDeck.Shuffle(true);
  for k := 1 to CardsInHand do
    for i := 0 to room.countplayers - 1 do
      room.PlayerByRealIndex(i).cards.Put(CardsDeck.Get(-1), true);
  CardsCenter.Put(CardsDeck.Get(-1), true);
  custom.move := 0;
  custom.lastmove := 0;
  room.Status := CardsDeck.Count;
  custom.activeplayer := room.PlayerByRealIndex(0);
end;

procedure CardsMoveQuery(changer: TGameRoomChanger);
begin
  if not room.isStart or room.isOver then
    changer.Error := 'game_not_start'
  else if not changer.isActive then
    changer.Error := 'cards_not_your_turn'
  else begin
    changer.Error := CardsMoveError(room.c__.activeplayer, changer.newVal);
    changer.allow := changer.Error = '';
  end;
end;

procedure CardsApply();
var mover: TPlayer;
    hand: TCardsExDataItem;
    move: integer;
begin
  move := room.c__.move;
  if move = 0 then
    exit;
  custom.move := 0;
  mover := room.c__.activeplayer;
  hand := mover.cards;
  if move = CardsDraw then begin
    if CardsDeck.Count > 0 then
      hand.Put(CardsDeck.Get(-1), true);
    custom.lastmove := (mover.realIndex + 1) * 1000 + CardsDrawn;
  end else begin
    CardsCenter.Put(CardsPack.get(move - 1), true);
    custom.lastmove := (mover.realIndex + 1) * 1000 + move;
  end;
  room.Status := CardsDeck.Count;
  if hand.Count = 0 then begin
    control.winningplayers := mover;
    mover.winner;
    room.Over;
    exit;
  end;
  custom.activeplayer := room.nextPlayer(mover);
end;

// A bot lays the first card that fits, else draws.
function CardsBot(var bot: TPlayer; var ok: boolean): boolean;
var card: TCard;
begin
  ok := false;
  result := false;
  if room.isOver then
    exit;
  card := CardsPlayable(bot.cards);
  if card <> nil then
    custom.move := card.globalIndex + 1
  else
    custom.move := CardsDraw;
  ok := true;
  result := true;
end;

// A participant changes no set of cards itself: it proposes its move through the room's parameter.
procedure CardsRefuseChange(mover: TObject);
begin
  mover.Allow := false;
  mover.Error := 'cards_dealt_by_the_table';
end;
