// Bots are asked after the end too: a finished game has no roll.
ok := false;
result := false;
if room.isOver then
  exit;
custom.roll := 1;
ok := true;
result := true;
