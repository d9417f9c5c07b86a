// Each player's points, which the information keys tell. Only the serving side counts them: a
// player's own change of them is refused.
DicePoints := self.addglobalparam('points', cpInt, 0);
DicePoints.Visible := true;
DicePoints.OnChangeQuery := @DiceCountedByTheTable;
