// Two dice that only the serving side rolls: a player asks for a roll and hears the faces.
addDiceExData('dice').halfsynch;
DiceCup := self.addglobalparam('cup', cpExData, dice, false).Obj;
dice.registerParams;
DiceCup.add(1);
DiceCup.add(1);
// A roll asked for by the player whose turn it is.
DiceRoll := self.addglobalparam('roll', cpInt, 0);
