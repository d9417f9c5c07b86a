CardsMove.OnChangeQuery := @CardsMoveQuery;
// Only the serving side moves the cards: a participant's own change of them is refused.
CardsPack.onMoveQuery := @CardsRefuseChange;
