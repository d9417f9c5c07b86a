result := (room.c__.move <> 0) and (CardsMoveError(room.c__.activeplayer, room.c__.move) = '');
