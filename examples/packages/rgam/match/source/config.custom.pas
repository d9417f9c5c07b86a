// The pack: its cards lie in the deck, on the table or in the players' hands. Only the serving
// side deals and moves them; a player proposes a move and the serving side plays it.
CardsPack := addCardsExData('pack');
CardsDeckParam := self.addglobalparam('deck', cpExData, CardsPack, false);
// The table shows the deck while its parameter is visible.
CardsDeckParam.Visible := true;
CardsDeck := CardsDeckParam.Obj;
CardsCenter := self.addglobalparam('center', cpExData, CardsPack, false).Obj;
// The pack's status and the serving side's faces beside the sets in the room's data.
CardsPack.registerParams;
// Fifty-two cards, face down in the deck.
CardsDeck.cardsGameEngine([cvAce, cvTwo, cvThree, cvFour, cvFive, cvSix, cvSeven, cvEight, cvNine, cvTen, cvJack, cvQueen, cvKing], 1);
// A move proposed by the player whose turn it is: the global index of a card of the hand + 1,
// or CardsDraw to take a card from the deck.
CardsMove := self.addglobalparam('move', cpInt, 0);
// The player whose turn it is proposes a move; the serving side's referee replaces this query.
CardsMove.OnChangeQuery := @CardsProposalQuery;
// The last move as the serving side played it, for every window to tell: the mover's seat + 1
// times 1000, plus the global index + 1 of the card laid, or CardsDrawn for a card drawn; 0
// before the first move.
CardsLast := self.addglobalparam('lastmove', cpInt, 0);
CardsLast.OnChangeQuery := @CardsLastMoveQuery;
