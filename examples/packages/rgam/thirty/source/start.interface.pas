// The game's view: the dice; R rolls them when it is my turn.
self.addDiceExPanel(DiceCup, 'dice');
self.onShortCut := @DiceKey;
