result := room.c__.roll = 1;
