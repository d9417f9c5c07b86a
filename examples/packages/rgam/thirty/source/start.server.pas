DiceNewGame();
