// Bots are asked after the end too: a finished game has no move.
ok := false;
result := false;
if room.isOver then
  exit;
// Leave the next player a count that is one short of a multiple of three. The move is only
// proposed here: the turn routine checks and applies it, as it does a player's.
if (RaceGoal - room.c__.count) mod 3 = 1 then
  custom.add := 1
else
  custom.add := 2;
ok := true;
result := true;
