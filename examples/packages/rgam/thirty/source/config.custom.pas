// Two dice that only the serving side rolls: a player asks for a roll and hears the faces.
DiceData := addDiceExData('dice');
DiceCup := self.addglobalparam('cup', cpExData, DiceData, false).Obj;
DiceData.registerParams;
DiceCup.add(1);
DiceCup.add(1);
// A roll asked for by the player whose turn it is.
DiceRoll := self.addglobalparam('roll', cpInt, 0);
// The last roll as the serving side made it, for every window to tell: the roller's seat + 1, then
// the two faces (seat 0 rolling three and four is 134); 0 before the first roll.
DiceLast := self.addglobalparam('lastroll', cpInt, 0);
DiceLast.OnChangeQuery := @DiceCountedByTheTable;
// The player whose turn it is proposes a move; the serving side's referee replaces this query.
DiceRoll.OnChangeQuery := @DiceProposalQuery;
