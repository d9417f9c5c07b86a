DiceRoll.OnChangeQuery := @DiceRollQuery;
// Only the serving side moves the dice: a participant's own change of them is refused.
DiceData.onMoveQuery := @DiceRefuseChange;
