result := (room.c__.add >= 1) and (room.c__.add <= 2);
