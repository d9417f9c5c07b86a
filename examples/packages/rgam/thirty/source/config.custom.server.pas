DiceRoll.OnChangeQuery := @DiceRollQuery;
